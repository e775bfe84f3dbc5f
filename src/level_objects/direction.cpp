#include "level_objects/direction.h"

#include "platform/physics.h"

#include <array>
#include <string>
#include <utility>

namespace carpark {

namespace {
// The career flow's car container; its cars are the only ones that switch signs.
constexpr std::string_view kCarRoot = "SelectionObjects";

void setActive(const platform::Ref<platform::SceneObject>& o, bool active) {
    if (o) {
        o->setActive(active);
    }
}
} // namespace

void Direction::describe(platform::TypeBuilder<Direction>& t) {
    t.field("Left", &Direction::Left)
        .field("Right", &Direction::Right)
        .field("Straight", &Direction::Straight)
        .field("Petrol", &Direction::Petrol)
        .field("Parking", &Direction::Parking)
        .field("Fuel", &Direction::Fuel)
        .field("Wash", &Direction::Wash)
        .field("WashWarning", &Direction::WashWarning);
}

void Direction::onStart() {
    const std::array<std::pair<const char*, platform::Ref<platform::SceneObject>*>, 8> signs{{
        {"Left", &Left},
        {"Right", &Right},
        {"Straight", &Straight},
        {"Petrol", &Petrol},
        {"Parking", &Parking},
        {"Fuel", &Fuel},
        {"Wash", &Wash},
        {"WashWarning", &WashWarning},
    }};
    for (auto& [name, field] : signs) {
        platform::SceneObject* panel = platform::SceneObject::findWithTag("Directions");
        *field = panel ? panel->findChild(name) : nullptr;
    }
}

void Direction::Activate(platform::SceneObject* obj) {
    for (auto* sign : {&Left, &Right, &Straight, &Petrol, &Parking, &Fuel, &WashWarning, &Wash}) {
        setActive(*sign, false);
    }
    if (obj) {
        obj->setActive(true);
    }
}

void Direction::onTriggerEnter(platform::Collider& other) {
    platform::SceneObject& body = other.object();
    platform::Vec3 v = body.transform().position() - transform().position();
    if (!(platform::dot(transform().forward(), v) < 0) || body.root().name() != kCarRoot) {
        return;
    }
    const std::string& triggerName = object().name();
    // Parking is tested before Petrol, and a later match wins: "WashWarning" shows the warning.
    for (auto* sign : {&Left, &Right, &Straight, &Parking, &Petrol, &Fuel, &Wash, &WashWarning}) {
        platform::SceneObject* s = sign->get();
        if (s && triggerName.find(s->name()) != std::string::npos) {
            Activate(s);
        }
    }
}

} // namespace carpark
