/*
 * Opens checkpoint gates in turn by reading Checkpoint::count in onFrame. The count doubles as the
 * index of the gate to open: after 3 passes child 3, the fourth gate, gets its box and marker
 * switched on. Checkpoint turns its own box off and raises the count in the same call, so a passed
 * gate is not opened again.
 */
#include "level_objects/check_on.h"

#include "level_objects/checkpoint.h"
#include "platform/physics.h"

#include <string>

namespace carpark {

// The holder opens gate n (its child n) by enabling its box and showing its child 0.
static void check(const CheckOn& holder, platform::CheckReport& report) {
    const platform::SceneObject& self = holder.object();
    if (self.childCount() == 0) {
        report.problem(self, "CheckOn holds no gates");
    }
    // Indices 0 to 14 make 15 reachable gates; messages count from 1, so child 15 is reported as
    // gate 16.
    const std::size_t reachable = static_cast<std::size_t>(CheckOn::kLastGate) + 1;
    for (std::size_t i = 0; i < self.childCount(); ++i) {
        const platform::SceneObject& gate = *self.child(i);
        const std::string which = "gate " + std::to_string(i + 1);
        if (i >= reachable) {
            report.problem(gate, which + ": CheckOn opens only the first " +
                                     std::to_string(reachable) + " gates");
            continue;
        }
        if (!gate.getComponent<Checkpoint>()) {
            report.problem(gate, which + " has no Checkpoint: passing it counts nothing");
        }
        const auto* volume = gate.getComponent<platform::BoxCollider>();
        if (!volume) {
            report.problem(gate, which + " has no BoxCollider: it can never be passed");
            continue;
        }
        // onFrame opens nothing below child 1, so the first gate must already be open in the
        // scene.
        if (i == 0 && !volume->enabled()) {
            report.problem(gate, "the first gate's BoxCollider is disabled: nothing opens it");
        }
        if (i > 0 && volume->enabled()) {
            report.problem(gate, which + "'s BoxCollider is enabled in the scene: gates must open "
                                         "in turn");
        }
        if (i > 0 && gate.childCount() == 0) {
            report.problem(gate, which + " has no child 0: no marker to show when it opens");
        }
    }
}

void CheckOn::describe(platform::TypeBuilder<CheckOn>& t) {
    t.check(&check);
}

void CheckOn::onFrame() {
    int n = Checkpoint::count;
    // Gate 0 is open from the start; past the last gate there is nothing left to open.
    if (n < 1 || n > kLastGate) {
        return;
    }
    platform::SceneObject* gate = object().child(static_cast<std::size_t>(n));
    // With five gates, a count of 5 finds no child and the sequence ends.
    if (!gate) {
        return;
    }
    // Repeated each frame until the count moves on, so both calls must bear being made again.
    if (auto* volume = gate->getComponent<platform::BoxCollider>()) {
        volume->setEnabled(true);
    }
    if (platform::SceneObject* marker = gate->child(0)) {
        marker->setActive(true);
    }
}

} // namespace carpark
