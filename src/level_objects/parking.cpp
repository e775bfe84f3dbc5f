#include "level_objects/parking.h"

#include "level_objects/checkpoint.h"
#include "level_objects/level_host.h"
#include "level_objects/player_car.h"
#include "platform/physics.h"

namespace carpark {

bool Parking::count = false;

// The bay opens by enabling its own box once the level's gates are passed.
static void check(const Parking& bay, platform::CheckReport& report) {
    const platform::SceneObject& self = bay.object();
    const auto* volume = self.getComponent<platform::BoxCollider>();
    if (!volume) {
        report.problem(self, "Parking has no BoxCollider: the bay never opens");
        return;
    }
    if (!volume->isTrigger) {
        report.problem(self, "the bay's BoxCollider is not a trigger");
    }
    if (volume->enabled()) {
        report.problem(self, "the bay's BoxCollider is enabled in the scene: the car can park "
                             "before passing the gates");
    }
}

void Parking::describe(platform::TypeBuilder<Parking>& t) {
    t.check(&check);
}

void Parking::onFrame() {
    // Never closed again: once open, the bay stays open for the rest of the level. Without a
    // running level there are no gates to wait for.
    const LevelHost* host = LevelHost::current();
    if (Checkpoint::count == (host ? host->gatesToOpenBay() : 0)) {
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
