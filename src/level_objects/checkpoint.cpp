#include "level_objects/checkpoint.h"

#include "level/gameplay_new.h"
#include "level_objects/player_car.h"
#include "platform/physics.h"

namespace carpark {

int Checkpoint::count = 0;

void Checkpoint::describe(platform::TypeBuilder<Checkpoint>& t) {
    t.field("checkPointHolder", &Checkpoint::checkPointHolder)
        .handler("Chkdestroy", &Checkpoint::Chkdestroy);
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
    GameplayNew* controller = GameplayNew::instance.get();
    if (controller) {
        controller->CollectCheckPoint();
    }
    if (volume) {
        volume->setEnabled(false);
    }
    count += 1;
    checkPointHolder = &object();
    if (controller) {
        controller->last_checkPointPosistion = &object();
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
