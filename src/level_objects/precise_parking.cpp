/*
 * Grades the career car's stand while the bay's trigger reports it and shows the grade on a gauge.
 * Each onTriggerStay call measures the car with score, writes the gauge and compares the gauge's
 * value with kFinishScore; onTriggerExit puts the gauge back to zero. A good enough grade sets
 * m_finished, switches the trigger off and hands the park to the current LevelHost, whose refusal
 * undoes both.
 */
#include "level_objects/precise_parking.h"

#include "level_objects/level_host.h"
#include "platform/physics.h"

#include <cmath>
#include <string_view>

namespace carpark {

namespace {
constexpr std::string_view kCarRoot = "SelectionObjects";

bool isCareerCar(platform::Collider& other) {
    return other.object().root().name().find(kCarRoot) != std::string::npos;
}
} // namespace

static void check(const PreciseParking& bay, platform::CheckReport& report) {
    const platform::SceneObject& self = bay.object();
    if (!bay.Parking) {
        report.problem(self, "PreciseParking.Parking is empty: no gauge to grade on");
    } else if (bay.Parking->maxValue < PreciseParking::kFinishScore ||
               bay.Parking->minValue != 0.0f) {
        report.problem(bay.Parking->object(), "the parking gauge's range is " +
                                                  std::to_string(bay.Parking->minValue) + "…" +
                                                  std::to_string(bay.Parking->maxValue) +
                                                  ", not 0…2: the park can never finish right");
    }
    std::vector<platform::Collider*> colliders;
    for (const auto& c : self.components()) {
        if (auto* collider = dynamic_cast<platform::Collider*>(c.get())) {
            colliders.push_back(collider);
        }
    }
    // onTriggerStay switches off just the one collider getComponent gives it, so a second one
    // would stay on.
    if (colliders.size() != 1 || !colliders.front()->isTrigger) {
        report.problem(self, "the bay needs exactly one collider, a trigger: it has " +
                                 std::to_string(colliders.size()));
    }
}

void PreciseParking::describe(platform::TypeBuilder<PreciseParking>& t) {
    t.field("Parking", &PreciseParking::Parking).check(&check);
}

// Closeness and alignment give up to 1 each. A car 1 unit away and exactly parallel scores (1 - 4)
// / (0 - 4) = 0.75 plus 1, so 1.75. At 4 units or more, or with a dot of 0.85 or less, that part
// is 0. The absolute value lets a car standing the other way round score the same.
float PreciseParking::score(float d, float c) {
    float p = platform::clamp01((d - minDistance) / (0.0f - minDistance));
    float q = platform::clamp01((std::fabs(c) - minDot) / (1.0f - minDot));
    return p + q;
}

void PreciseParking::onTriggerStay(platform::Collider& other) {
    // One park pays once, however many of the car's colliders report from inside.
    if (m_finished || !isCareerCar(other)) {
        return;
    }
    platform::SceneObject& car = other.object();
    float d = platform::distance(car.transform().position(), transform().position());
    platform::Slider* gauge = Parking.get();
    if (!gauge) {
        return;
    }
    gauge->object().setActive(true);
    float c = platform::dot(car.transform().forward(), transform().forward());
    gauge->setValue(score(d, c));
    // Neither part can reach 1.45 alone: a perfectly parallel car still has to come within about
    // 2.2 units.
    if (gauge->value() < kFinishScore) {
        return;
    }
    m_finished = true;
    m_finishScore = gauge->value();
    auto* volume = object().getComponent<platform::Collider>();
    if (volume) {
        volume->setEnabled(false);
    }
    // The host pays and completes only while the level still runs. A park it could not save
    // paid nothing, so the car still in the bay may finish again.
    if (LevelHost* host = LevelHost::current(); host && !host->parkFinished()) {
        m_finished = false;
        if (volume) {
            volume->setEnabled(true);
        }
    }
}

void PreciseParking::onTriggerExit(platform::Collider& other) {
    if (isCareerCar(other) && Parking) {
        Parking->setValue(0);
    }
}

} // namespace carpark
