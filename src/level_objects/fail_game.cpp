#include "level_objects/fail_game.h"

#include "platform/physics.h"

namespace carpark {

bool FailGame::count = false;

void FailGame::describe(platform::TypeBuilder<FailGame>&) {}

void FailGame::onStart() {
    count = false;
}

void FailGame::onCollisionBegin(const platform::Collision& collision) {
    if (collision.object && collision.object->compareTag("Enemy")) {
        count = true;
    }
}

} // namespace carpark
