/*
 * Registers the wheelHolder field and stores the most recently created component in instacne.
 */
#include "garage/wheel_models.h"

namespace carpark {

void WheelModels::describe(platform::TypeBuilder<WheelModels>& t) {
    t.field("wheelHolder", &WheelModels::wheelHolder);
}

void WheelModels::onCreate() {
    instacne = this;
}

} // namespace carpark
