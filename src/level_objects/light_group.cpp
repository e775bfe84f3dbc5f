/*
 * Lights one of the object's first three children at a time, each handler scheduling the next by
 * its registered name, so the cycle keeps itself going.
 */
#include "level_objects/light_group.h"

namespace carpark {

void LightGroup::describe(platform::TypeBuilder<LightGroup>& t) {
    t.field("waitTime", &LightGroup::waitTime)
        .handler("_1", &LightGroup::_1)
        .handler("_2", &LightGroup::_2)
        .handler("_3", &LightGroup::_3);
}

void LightGroup::onStart() {
    scheduleCall("_1", waitTime);
}

void LightGroup::light(std::size_t lit) {
    // All three go dark before one is lit; a missing child is skipped, leaving that step dark.
    for (std::size_t i = 0; i < 3; ++i) {
        if (platform::SceneObject* c = object().child(i)) {
            c->setActive(false);
        }
    }
    if (platform::SceneObject* c = object().child(lit)) {
        c->setActive(true);
    }
}

void LightGroup::_1() {
    light(1);
    scheduleCall("_2", kStep);
}

void LightGroup::_2() {
    light(2);
    scheduleCall("_3", kStep);
}

void LightGroup::_3() {
    light(0);
    scheduleCall("_1", kStep);
}

} // namespace carpark
