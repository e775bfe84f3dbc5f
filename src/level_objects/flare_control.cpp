/*
 * Switches the "FrontLights" and "BackLights" children of the current car by the names of
 * colliders touching the zone. Each matching callback looks the car up afresh through currentCar,
 * so no car pointer is kept between calls. Lights are turned on only while a target collider stays
 * inside; enter and exit go through switchOff, which can only turn them off.
 */
#include "level_objects/flare_control.h"

#include "prefs/car_showcase.h"
#include "prefs/preference_keys.h"

#include "platform/physics.h"
#include "platform/pref_store.h"

namespace carpark {

void FlareControl::describe(platform::TypeBuilder<FlareControl>& t) {
    (void)t;
}

platform::SceneObject* FlareControl::currentCar() {
    // A live showcase settles the answer: if its shownCar() is null, the level's cars are not
    // tried.
    if (const CarShowcase* shown = CarShowcase::current().get()) {
        return shown->shownCar();
    }
    // In a level the menu's showcase is gone: the level holds the cars under "SelectionObjects"
    // and shows the chosen one.
    platform::SceneObject* cars = platform::SceneObject::find("SelectionObjects");
    if (!cars) {
        return nullptr;
    }
    int chosen = platform::PrefStore::getInt(preference_keys::Vehicle, 0);
    // Checked before the cast, which would turn -1 into a huge index.
    if (chosen >= 0) {
        platform::SceneObject* c = cars->child(static_cast<std::size_t>(chosen));
        if (c && c->activeInHierarchy()) {
            return c;
        }
    }
    // Falls back to the first active car when the saved choice is negative, missing or inactive.
    for (const auto& c : cars->children()) {
        if (c->activeInHierarchy()) {
            return c.get();
        }
    }
    return nullptr;
}

void FlareControl::setLights(const char* child, bool on) {
    platform::SceneObject* car = currentCar();
    // Without a car, or without a child of that name, the call does nothing.
    if (platform::SceneObject* lights = car ? car->findChild(child) : nullptr) {
        lights->setActive(on);
    }
}

void FlareControl::switchOff(const platform::Collider& other) {
    const std::string& name = other.object().name();
    if (name == "FrontEnd") {
        setLights("FrontLights", false);
    } else if (name == "BackEnd") {
        setLights("BackLights", false);
    }
}

void FlareControl::onTriggerStay(platform::Collider& other) {
    const std::string& name = other.object().name();
    if (name == "FlareTargetFront") {
        setLights("FrontLights", true);
    } else if (name == "FrontEnd") {
        setLights("FrontLights", false);
    } else if (name == "FlareTargetBack") {
        setLights("BackLights", true);
    } else if (name == "BackEnd") {
        setLights("BackLights", false);
    }
}

void FlareControl::onTriggerEnter(platform::Collider& other) {
    switchOff(other);
}

void FlareControl::onTriggerExit(platform::Collider& other) {
    switchOff(other);
}

} // namespace carpark
