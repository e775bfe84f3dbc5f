#include "level_objects/car_counter.h"

namespace carpark {

platform::Ref<CarCounter> CarCounter::instance;

void CarCounter::describe(platform::TypeBuilder<CarCounter>& t) {
    t.field("counter", &CarCounter::counter);
}

void CarCounter::onCreate() {
    if (instance && instance.get() != this) {
        // The newcomer steps aside; its object stays. The engine has no way to remove a single
        // component, so it is switched off for good instead.
        setEnabled(false);
        return;
    }
    instance = this;
}

void CarCounter::onStart() {
    // Kept at start rather than at creation: creation runs while the scene's roots are being
    // activated, and moving a root out of the scene then would skip its neighbour. Only whole
    // root objects survive a load, so the counter keeps its root.
    if (instance.get() == this) {
        object().root().keepAcrossLoads();
    }
}

} // namespace carpark
