#include "level_objects/checkpoint.h"

#include "level_objects/check_on.h"
#include "level_objects/level_host.h"
#include "level_objects/player_car.h"
#include "platform/physics.h"

#include <string>

namespace carpark {

int Checkpoint::count = 0;

// A gate counts through its own box and removes its first two children after the pass.
static void check(const Checkpoint& gate, platform::CheckReport& report) {
    const platform::SceneObject& self = gate.object();
    const auto* volume = self.getComponent<platform::BoxCollider>();
    if (!volume) {
        report.problem(self, "Checkpoint has no BoxCollider: the gate can pass more than once");
    } else if (!volume->isTrigger) {
        report.problem(self, "the gate's BoxCollider is not a trigger: the car bounces off it");
    }
    if (self.childCount() < 2) {
        report.problem(self, "the gate has " + std::to_string(self.childCount()) +
                                 " children: child 0 (marker) and child 1 (second visual) are "
                                 "removed after the pass");
    }
    const platform::SceneObject* holder = self.parent();
    if (!holder || !holder->getComponent<CheckOn>()) {
        report.problem(self, "the gate's parent has no CheckOn: nothing opens it in turn");
    }
}

void Checkpoint::describe(platform::TypeBuilder<Checkpoint>& t) {
    t.field("checkPointHolder", &Checkpoint::checkPointHolder)
        .handler("Chkdestroy", &Checkpoint::Chkdestroy)
        .check(&check);
}

void Checkpoint::onStart() {
    count = 0;
}

void Checkpoint::onTriggerEnter(platform::Collider& other) {
    if (!isPlayerCar(other)) {
        return;
    }
    auto* volume = object().getComponent<platform::BoxCollider>();
    // A car with several colliders on the player layer enters in one step more than once; the
    // gate counts only while its volume is still on.
    if (volume && !volume->enabled()) {
        return;
    }
    LevelHost* host = LevelHost::current();
    if (host) {
        host->playCheckpointSound();
    }
    if (volume) {
        volume->setEnabled(false);
    }
    count += 1;
    checkPointHolder = &object();
    if (host) {
        host->setRelocationPoint(object());
    }
    scheduleCall("Chkdestroy", 0.1f);
}

void Checkpoint::Chkdestroy() {
    // Both looked up before either removal, so they are the gate's first two children.
    platform::SceneObject* marker = object().child(0);
    platform::SceneObject* visual = object().child(1);
    if (marker) {
        marker->destroy();
    }
    if (visual) {
        visual->destroy();
    }
}

} // namespace carpark
