/*
 * Changes the direction sign on show when a car of the career container enters the trigger from
 * behind. onStart looks up eight signs by name under the object tagged "Directions";
 * onTriggerEnter picks the sign whose name occurs in the trigger's own name, and Activate swaps it
 * in. The trigger's name is therefore data: renaming the object can change its sign. Leaving the
 * trigger hides nothing, so a sign stays up until another replaces it.
 */
#include "level_objects/direction.h"

#include "platform/physics.h"
#include "platform/scene.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace carpark {

namespace {
// The career flow's car container; its cars are the only ones that switch signs.
constexpr std::string_view kCarRoot = "SelectionObjects";
} // namespace

// At start the sign fields come from the children of the first active object tagged
// "Directions"; the trigger's name picks the sign.
static void check(const Direction& trigger, platform::CheckReport& report) {
    const platform::SceneObject& self = trigger.object();
    constexpr std::array<const char*, 8> kSigns{"Left",    "Right", "Straight", "Petrol",
                                                "Parking", "Fuel",  "Wash",     "WashWarning"};
    const platform::SceneObject* panel = platform::findAtStart(self, "Directions", true);
    if (!panel) {
        report.problem(self, "no active object tagged \"Directions\": no sign can show");
    } else {
        for (const char* sign : kSigns) {
            if (!panel->findChild(sign)) {
                report.problem(*panel, std::string("the sign panel has no child \"") + sign + "\"");
            }
        }
    }
    bool named = false;
    for (const char* sign : kSigns) {
        // The same substring test as in onTriggerEnter, so "Turn Left 2" names the sign Left.
        named = named || self.name().find(sign) != std::string::npos;
    }
    if (!named) {
        report.problem(self, "the trigger's name \"" + self.name() + "\" names no sign");
    }
    const auto* volume = self.getComponent<platform::Collider>();
    if (!volume || !volume->isTrigger) {
        report.problem(self, "Direction has no trigger collider: the sign never changes");
    }
}

void Direction::describe(platform::TypeBuilder<Direction>& t) {
    t.field("Left", &Direction::Left)
        .field("Right", &Direction::Right)
        .field("Straight", &Direction::Straight)
        .field("Petrol", &Direction::Petrol)
        .field("Parking", &Direction::Parking)
        .field("Fuel", &Direction::Fuel)
        .field("Wash", &Direction::Wash)
        .field("WashWarning", &Direction::WashWarning)
        .check(&check);
}

void Direction::onStart() {
    // Pairs each child name with the field it fills; a child not found leaves its field empty, and
    // onTriggerEnter skips it.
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

// All eight go off first, so at most one sign is on afterwards; null hides them all.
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
    // Behind the trigger the dot product is negative: with forward (0, 0, 1), a car 2 units behind
    // gives -2 and goes on, one 2 units in front gives 2 and is ignored. The negated test also
    // drops 0 and NaN.
    if (!(platform::dot(transform().forward(), v) < 0) || body.root().name() != kCarRoot) {
        return;
    }
    const std::string& triggerName = object().name();
    // Parking is tested before Petrol, and a later match wins: "WashWarning" shows the warning.
    for (auto* sign : {&Left, &Right, &Straight, &Parking, &Petrol, &Fuel, &Wash, &WashWarning}) {
        platform::SceneObject* s = sign->get();
        // A trigger named "WashWarning" first shows Wash, then WashWarning replaces it in the same
        // call. A name that matches no sign leaves the current one up.
        if (s && triggerName.find(s->name()) != std::string::npos) {
            Activate(s);
        }
    }
}

} // namespace carpark
