#include "level_objects/parking.h"

#include "level/gameplay_new.h"
#include "level_objects/checkpoint.h"
#include "level_objects/player_car.h"
#include "platform/physics.h"

namespace carpark {

bool Parking::count = false;

void Parking::describe(platform::TypeBuilder<Parking>&) {}

void Parking::onFrame() {
    // Never closed again: once open, the bay stays open for the rest of the level.
    if (Checkpoint::count == GameplayNew::chkpoint) {
        if (auto* volume = object().getComponent<platform::BoxCollider>()) {
            volume->setEnabled(true);
        }
    }
}

void Parking::onTriggerEnter(platform::Collider& other) {
    if (isPlayerCar(other)) {
        count = true;
    }
}

} // namespace carpark
