/*
 * Runs one link in a chain of gates: a pass switches this gate off, opens whatever next refers to
 * and then reports the gate's number to the level host. m_passed is not set back, so a gate counts
 * once even if arm is called on it again.
 */
#include "level_objects/career_gate.h"

#include "level_objects/level_host.h"
#include "platform/physics.h"

#include <string_view>

namespace carpark {

using platform::setActive;

namespace {
constexpr std::string_view kCarRoot = "SelectionObjects";

void setVolume(platform::SceneObject& o, bool on) {
    if (auto* volume = o.getComponent<platform::Collider>()) {
        volume->setEnabled(on);
    }
}
} // namespace

static void check(const CareerGate& gate, platform::CheckReport& report) {
    const platform::SceneObject& self = gate.object();
    const auto* volume = self.getComponent<platform::BoxCollider>();
    if (!volume || !volume->isTrigger) {
        report.problem(self, "CareerGate has no box trigger: the gate can never be passed");
    }
    if (self.childCount() < 2) {
        report.problem(self, "CareerGate needs an armed look (child 0) and an idle look (child 1)");
    }
    // Any collider will do here, since the last gate may open a plain volume instead of another
    // gate.
    if (!gate.next) {
        report.problem(self, "CareerGate.next is empty: nothing opens after this gate");
    } else if (!gate.next->getComponent<platform::Collider>()) {
        report.problem(*gate.next, "what gate " + std::to_string(gate.number) +
                                       " opens has no collider to switch on");
    }
}

void CareerGate::describe(platform::TypeBuilder<CareerGate>& t) {
    t.field("number", &CareerGate::number).field("next", &CareerGate::next).check(&check);
}

void CareerGate::arm() {
    setVolume(object(), true);
    setActive(object().child(0), true);
    setActive(object().child(1), false);
}

void CareerGate::onTriggerEnter(platform::Collider& other) {
    // The root's name is tested, so any collider of the car can pass the gate; m_passed drops the
    // others that enter with it.
    if (m_passed || other.object().root().name() != kCarRoot) {
        return;
    }
    m_passed = true;
    setVolume(object(), false);
    setActive(object().child(0), false);
    setActive(object().child(1), true);
    // A following gate must change its look too, so it arms itself; anything else only gets its
    // collider enabled.
    if (platform::SceneObject* after = next.get()) {
        if (auto* gate = after->getComponent<CareerGate>()) {
            gate->arm();
        } else {
            setVolume(*after, true);
        }
    }
    // Reported last, so the next gate is already open when the host hears of this one.
    if (LevelHost* host = LevelHost::current()) {
        host->gatePassed(number);
    }
}

} // namespace carpark
