/*
 * Applies the stored garage choices to a car: paint, wheel set and driving stats. applyGarage
 * reads them from PrefStore under keys built from vehicleName, which must therefore equal the
 * garage record's name. The stats stored there become multipliers on the car's own CarController
 * tuning.
 */
#include "level/career_car.h"

#include "platform/pref_store.h"
#include "platform/vehicle.h"
#include "prefs/preference_keys.h"

#include <algorithm>

namespace carpark {

namespace keys = preference_keys;
using platform::PrefStore;

namespace {
// A stat point above the garage's starting value is worth this much of the tuning it scales.
constexpr float kPerPoint = 0.01f;
constexpr float kHandlingPerPoint = 0.005f;

// A stored stat of 70 over a base of 50 gives 1.2 at 0.01 per point, and 1.1 at the handling rate
// of 0.005.
float scaleFor(int stored, int base, float perPoint) {
    // A stat stored below the start (or garbage) never makes the car worse than it came.
    return 1.0f + perPoint * static_cast<float>(std::max(0, stored - base));
}
} // namespace

static void check(const CareerCar& car, platform::CheckReport& report) {
    if (car.vehicleName.empty()) {
        report.problem(car.object(), "CareerCar has no vehicleName: its garage keys are not found");
    }
    if (!car.Body) {
        report.problem(car.object(), "CareerCar.Body is empty: the garage paint shows nowhere");
    }
    if (car.Colors.empty()) {
        report.problem(car.object(), "CareerCar has no Colors: no palette to paint from");
    }
}

void CareerCar::describe(platform::TypeBuilder<CareerCar>& t) {
    t.field("vehicleName", &CareerCar::vehicleName)
        .field("Body", &CareerCar::Body)
        .field("Colors", &CareerCar::Colors)
        .field("Acceleration", &CareerCar::Acceleration)
        .field("Braking", &CareerCar::Braking)
        .field("Handling", &CareerCar::Handling)
        .check(&check);
}

void CareerCar::applyGarage() {
    if (m_applied) {
        return;
    }
    // The tuning below is multiplied in place, so a second run would compound it: 1.2 twice makes
    // 1.44.
    m_applied = true;
    // Paint and wheel keys count only once present; an index the car lacks changes nothing.
    const std::string colorKey = keys::vehicleColor(vehicleName);
    if (PrefStore::hasKey(colorKey) && Body) {
        int k = PrefStore::getInt(colorKey);
        if (k >= 0 && static_cast<std::size_t>(k) < Colors.size()) {
            Body->material().setColor(Colors[static_cast<std::size_t>(k)]);
        }
    }
    const std::string wheelKey = keys::vehicleWheel(vehicleName);
    // The wheel sets are expected as children of the car's second child, in the order of the
    // garage's wheel indexes.
    platform::SceneObject* rims = object().child(1);
    if (PrefStore::hasKey(wheelKey) && rims) {
        int k = PrefStore::getInt(wheelKey);
        if (k >= 0 && static_cast<std::size_t>(k) < rims->childCount()) {
            for (std::size_t i = 0; i < rims->childCount(); ++i) {
                rims->child(i)->setActive(i == static_cast<std::size_t>(k));
            }
        }
    }
    if (auto* driving = object().getComponent<platform::CarController>()) {
        // The car's own base is the default, so a stat never stored gives a factor of exactly 1.
        int a = PrefStore::getInt(keys::vehicleAcceleration(vehicleName), Acceleration);
        int b = PrefStore::getInt(keys::vehicleBraking(vehicleName), Braking);
        int h = PrefStore::getInt(keys::vehicleHandling(vehicleName), Handling);
        driving->enginePower *= scaleFor(a, Acceleration, kPerPoint);
        driving->brakeForce *= scaleFor(b, Braking, kPerPoint);
        driving->grip *= scaleFor(h, Handling, kHandlingPerPoint);
    }
}

} // namespace carpark
