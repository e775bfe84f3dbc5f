/*
 * Recolours a lamp's material when the car it hangs under starts or stops braking. onStart finds
 * that car and gives its lamps a material apart from the model's; onFrame then compares the car's
 * braking with m_lit and writes a colour only on a change. Without a car onFrame does nothing.
 */
#include "level_objects/brake.h"

#include "platform/render.h"
#include "platform/vehicle.h"

#include <memory>
#include <vector>

namespace carpark {

void Brake::describe(platform::TypeBuilder<Brake>& t) {
    t.field("off", &Brake::off)
        .field("On", &Brake::On)
        .handler("LightsOn", &Brake::LightsOn)
        .handler("LightsOff", &Brake::LightsOff);
}

void Brake::show(platform::Color c) {
    if (auto* r = object().getComponent<platform::Renderer>()) {
        r->sharedMaterial()->setColorProperty(kProperty, c);
    }
}

void Brake::onEnable() {
    Instance = this;
    show(off);
}

void Brake::onStart() {
    // Starts at the lamp itself and climbs, so the nearest CarController wins.
    for (platform::SceneObject* o = &object(); o; o = o->parent()) {
        if (auto* car = o->getComponent<platform::CarController>()) {
            m_car = car;
            break;
        }
    }
    auto* car = m_car.get();
    auto* own = object().getComponent<platform::Renderer>();
    if (!car || !own) {
        return;
    }
    // Every copy of a car model shares its lamp material, so parked copies would light up with
    // the driven one: a driving car's lamps get one material of their own, shared by its lamps.
    std::vector<Brake*> lamps;
    car->object().getComponentsInChildren(lamps);
    auto mine = std::make_shared<platform::Material>(*own->sharedMaterial());
    for (Brake* lamp : lamps) {
        auto* r = lamp->object().getComponent<platform::Renderer>();
        if (r && r->sharedMaterial() == own->sharedMaterial() && lamp != this) {
            r->setSharedMaterial(mine);
        }
    }
    // Swapped last, because the loop above recognises the other lamps by comparing them with this
    // lamp's old material.
    own->setSharedMaterial(mine);
    show(off);
}

void Brake::onFrame() {
    platform::CarController* car = m_car.get();
    if (!car) {
        return;
    }
    bool braking = car->isBraking();
    if (braking != m_lit) {
        m_lit = braking;
        if (braking) {
            LightsOn();
        } else {
            LightsOff();
        }
    }
}

void Brake::onDisable() {
    // Cleared so that a lamp enabled again while the car brakes sees a change in onFrame and
    // lights up.
    m_lit = false;
    show(off);
}

void Brake::LightsOn() {
    show(On);
}

void Brake::LightsOff() {
    show(off);
}

} // namespace carpark
