#include "level_objects/waypoint_arrow.h"

#include "level_objects/career_gate.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "prefs/decimal_text.h"
#include "prefs/preference_keys.h"
#include "prefs/settings.h"

namespace carpark {

namespace {

constexpr int kMaxGates = 64; // a loop in the gates' links cannot hang a frame

/// Normalised linear interpolation along the shorter arc.
platform::Quat nlerp(platform::Quat a, platform::Quat b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float s = d < 0 ? -1.0f : 1.0f;
    platform::Quat q{a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t,
                     a.z + (s * b.z - a.z) * t, a.w + (s * b.w - a.w) * t};
    return q.normalized();
}

} // namespace

// At start the arrow and the level container are found by name; each level's child 0 is the
// target.
static void check(const WaypointArrow& arrow, platform::CheckReport& report) {
    const platform::SceneObject& self = arrow.object();
    if (!platform::findAtStart(self, "WaypointArrow", false)) {
        report.problem(self, "no active object named \"WaypointArrow\": no arrow to point");
    }
    const platform::SceneObject* levels = platform::findAtStart(self, "Levels", false);
    if (!levels) {
        report.problem(self, "no active object named \"Levels\": the arrow has no targets");
        return;
    }
    for (std::size_t i = 0; i < levels->childCount(); ++i) {
        if (levels->child(i)->childCount() == 0) {
            report.problem(*levels->child(i), "level " + std::to_string(i + 1) +
                                                  " has no child 0: the arrow has no target");
        }
    }
}

void WaypointArrow::describe(platform::TypeBuilder<WaypointArrow>& t) {
    t.field("rotateSpeed", &WaypointArrow::rotateSpeed)
        .field("show", &WaypointArrow::show)
        .field("Levels", &WaypointArrow::Levels)
        .field("Level_Name", &WaypointArrow::Level_Name)
        .field("Target", &WaypointArrow::Target)
        .check(&check);
}

// Content relies on these two starting the same in every scene, whatever the file says.
void WaypointArrow::onCreate() {
    rotateSpeed = 2.0f;
    show = true;
}

void WaypointArrow::onStart() {
    waypointArrow = platform::SceneObject::find("WaypointArrow");

    Levels.clear();
    if (platform::SceneObject* container = platform::SceneObject::find("Levels")) {
        for (std::size_t i = 0; i < container->childCount(); ++i) {
            Levels.emplace_back(container->child(i));
        }
    }

    Settings* settings = Settings::Instance();
    if (settings && settings->TestingMode) {
        ActiveLevel = settings->LevelToLoad - 1;
    } else {
        std::string stored = platform::PrefStore::getString(preference_keys::Level, "1");
        // A level text that is not a number points the arrow nowhere.
        ActiveLevel = parseDecimal(stored).value_or(0) - 1;
    }

    if (ActiveLevel >= 0 && static_cast<std::size_t>(ActiveLevel) < Levels.size() &&
        Levels[static_cast<std::size_t>(ActiveLevel)]) {
        Level_Name = Levels[static_cast<std::size_t>(ActiveLevel)]->name();
    }
}

void WaypointArrow::onFrame() {
    platform::SceneObject* arrowObject = waypointArrow.get();
    if (!arrowObject) {
        return;
    }
    if (!show) {
        arrowObject->setActive(false);
        return;
    }
    arrowObject->setActive(true);

    if (ActiveLevel < 0 || static_cast<std::size_t>(ActiveLevel) >= Levels.size()) {
        return;
    }
    platform::SceneObject* level = Levels[static_cast<std::size_t>(ActiveLevel)].get();
    platform::SceneObject* target = level ? level->child(0) : nullptr;
    // Along a career level's gates the arrow leads on to the next one still to pass (or the
    // bay after the last), not back to the first.
    for (int hops = 0; target && hops < kMaxGates; ++hops) {
        const auto* gate = target->getComponent<CareerGate>();
        if (!gate || !gate->passed() || !gate->next) {
            break;
        }
        target = gate->next.get();
    }
    if (!target) {
        return;
    }
    Target = target->name();

    platform::Transform& arrow = arrowObject->transform();
    platform::Vec3 d = target->transform().position() - arrow.position();
    platform::Quat look = platform::Quat::lookRotation(d, {0, 1, 0});
    float t = platform::clamp01(rotateSpeed * platform::Time::deltaTime());
    platform::Quat eased = nlerp(arrow.rotation(), look, t);
    arrow.setEulerAngles({0, eased.euler().y, 0});
}

} // namespace carpark
