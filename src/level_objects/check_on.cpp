#include "level_objects/check_on.h"

#include "level_objects/checkpoint.h"
#include "platform/physics.h"

namespace carpark {

void CheckOn::describe(platform::TypeBuilder<CheckOn>&) {}

void CheckOn::onFrame() {
    int n = Checkpoint::count;
    // Gate 0 is open from the start; past the last gate there is nothing left to open.
    if (n < 1 || n > kLastGate) {
        return;
    }
    platform::SceneObject* gate = object().child(static_cast<std::size_t>(n));
    if (!gate) {
        return;
    }
    if (auto* volume = gate->getComponent<platform::BoxCollider>()) {
        volume->setEnabled(true);
    }
    if (platform::SceneObject* marker = gate->child(0)) {
        marker->setActive(true);
    }
}

} // namespace carpark
