#include "level_objects/parking_sensors.h"

#include "platform/physics.h"
#include "platform/scene_object.h"
#include "platform/time.h"
#include "platform/transform.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace carpark {

namespace {

// Beeps come every 0.12 s just outside the steady distance and every 0.7 s at the edge of the
// range: close to what a real car's sensors do.
constexpr float kFastestBeep = 0.12f;
constexpr float kSlowestBeep = 0.7f;
// The corner rays splay outwards, so a post just off the car's line is heard too.
constexpr float kSplayDegrees = 20.0f;
// The low rays run this high over the ground under the bumper: a kerb or a block that would
// meet the wheels is heard, while the low kerb stones every car rolls over (0.1 m) are not.
constexpr float kLowRayHeight = 0.13f;
// How far under the bumper the ground is looked for; past this the low rays are not cast.
constexpr float kGroundProbe = 1.0f;

// The nearest of one row of rays out of a bumper at a height (car space): left corner, centre,
// right corner. Faces turned up (the lot, a ramp the car pitches towards, a step's tread) let
// the ray through to whatever stands behind them.
float nearestOfRow(const platform::PhysicsSystem& physics, const platform::Transform& car,
                   const platform::RigidBody* self, const Bumpers& b, float z, float out,
                   float height, float range) {
    using platform::Vec3;
    const float splay = std::sin(kSplayDegrees * 3.14159265f / 180.0f);
    const float ahead = std::cos(kSplayDegrees * 3.14159265f / 180.0f);
    // Origin x and direction x.
    const std::array<std::array<float, 2>, 3> rays{{{-0.8f, -splay}, {0, 0}, {0.8f, splay}}};
    float nearest = kNoObstacle;
    for (const auto& [x, dx] : rays) {
        Vec3 origin = car.transformPoint({x * b.halfWidth, height, z});
        Vec3 dir = car.transformDirection({dx, 0, out * (dx == 0 ? 1.0f : ahead)});
        platform::RaycastHit hit;
        if (physics.raycastPastGround(origin, dir, range, platform::kGroundFaceNormalY, hit,
                                      0xffffffffu, self)) {
            nearest = std::min(nearest, hit.distance);
        }
    }
    return nearest;
}

float nearestAtEnd(const platform::PhysicsSystem& physics, const platform::Transform& car,
                   const platform::RigidBody* self, const Bumpers& b, bool front, float range) {
    const float z = front ? b.front : b.rear;
    const float out = front ? 1.0f : -1.0f;
    float nearest = nearestOfRow(physics, car, self, b, z, out, b.height, range);
    // A second row just over the ground, found straight under the bumper, for what is too low
    // for the bumper's own row.
    platform::RaycastHit ground;
    if (physics.raycast(car.transformPoint({0, b.height, z}), car.transformDirection({0, -1, 0}),
                        kGroundProbe, ground, 0xffffffffu, self) &&
        ground.distance > kLowRayHeight) {
        const float low = b.height - ground.distance + kLowRayHeight;
        nearest = std::min(nearest, nearestOfRow(physics, car, self, b, z, out, low, range));
    }
    return nearest;
}

} // namespace

Bumpers bumpersOf(const platform::SceneObject& car) {
    Bumpers b;
    for (const auto& c : car.components()) {
        auto* box = dynamic_cast<const platform::BoxCollider*>(c.get());
        if (!box || box->isTrigger) {
            continue;
        }
        b.halfWidth = box->size.x * 0.5f;
        b.front = box->center.z + box->size.z * 0.5f;
        b.rear = box->center.z - box->size.z * 0.5f;
        // Bumper height: a little above the box's underside, low enough for cones and kerbs
        // of barriers, high enough to clear the ground on a slope.
        const float bottom = box->center.y - box->size.y * 0.5f;
        b.height = bottom + std::min(0.3f, box->size.y * 0.4f);
        break;
    }
    return b;
}

SensorDistances senseObstacles(const platform::PhysicsSystem& physics,
                               const platform::Transform& car, const platform::RigidBody* self,
                               const Bumpers& bumpers, float range) {
    SensorDistances d;
    if (range <= 0) {
        return d;
    }
    d.front = nearestAtEnd(physics, car, self, bumpers, true, range);
    d.rear = nearestAtEnd(physics, car, self, bumpers, false, range);
    return d;
}

float beepInterval(float distance, float range, float steadyBelow) {
    if (!(distance < range)) {
        return -1.0f;
    }
    if (distance <= steadyBelow) {
        return 0.0f;
    }
    float t = (distance - steadyBelow) / std::max(range - steadyBelow, 1e-3f);
    return kFastestBeep + (kSlowestBeep - kFastestBeep) * t;
}

float sensorCloseness(float distance, float range) {
    if (!(distance < range) || range <= 0) {
        return 0.0f;
    }
    return platform::clamp01(1.0f - distance / range);
}

platform::Color sensorColor(float closeness) {
    const platform::Color green{0.25f, 0.8f, 0.35f, 1}, yellow{0.98f, 0.82f, 0.2f, 1},
        red{0.92f, 0.22f, 0.18f, 1};
    float c = platform::clamp01(closeness);
    auto mix = [](platform::Color a, platform::Color b, float t) {
        return platform::Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                               1};
    };
    return c < 0.5f ? mix(green, yellow, c * 2) : mix(yellow, red, c * 2 - 1);
}

void ParkingSensors::describe(platform::TypeBuilder<ParkingSensors>& t) {
    t.field("car", &ParkingSensors::car)
        .required("activeWith", &ParkingSensors::activeWith)
        .required("frontRow", &ParkingSensors::frontRow)
        .required("rearRow", &ParkingSensors::rearRow)
        .required("frontBar", &ParkingSensors::frontBar)
        .required("rearBar", &ParkingSensors::rearBar)
        .field("BeepSFX", &ParkingSensors::BeepSFX)
        .field("ToneSFX", &ParkingSensors::ToneSFX)
        .positive("range", &ParkingSensors::range)
        .nonNegative("steadyBelow", &ParkingSensors::steadyBelow)
        .field("activeBelowKmh", &ParkingSensors::activeBelowKmh);
}

platform::CarController* followedCar(const platform::Ref<platform::SceneObject>& car,
                                     platform::Ref<platform::CarController>& cache) {
    if (car) {
        return car->getComponent<platform::CarController>();
    }
    platform::CarController* c = cache.get();
    if (!c || !c->isActiveAndEnabled() || !c->playerControlled) {
        c = platform::CarController::findPlayer();
        cache = c;
    }
    return c;
}

void ParkingSensors::onFrame() {
    platform::CarController* c = followedCar(car, m_car);
    platform::PhysicsSystem* physics = platform::PhysicsSystem::current();
    m_working = c && physics && prefs::settings().parkingSensors && activeWith &&
                activeWith->activeInHierarchy() &&
                (c->inReverse() || c->forwardSpeedKmh() < activeBelowKmh);
    if (!m_working) {
        m_distances = {};
        m_untilSense = 0;
    } else if ((m_untilSense -= platform::Time::deltaTime()) <= 0) {
        m_distances =
            senseObstacles(*physics, c->transform(), c->body(), bumpersOf(c->object()), range);
        m_untilSense = std::max(m_untilSense + kSenseInterval, 0.0f);
    }
    showRow(frontRow, frontBar, m_distances.front);
    showRow(rearRow, rearBar, m_distances.rear);
    sound(std::min(m_distances.front, m_distances.rear));
}

void ParkingSensors::showRow(const platform::Ref<platform::SceneObject>& row,
                             const platform::Ref<platform::Image>& bar, float distance) {
    const bool shown = distance < range;
    if (platform::SceneObject* r = row.get(); r && r->activeSelf() != shown) {
        r->setActive(shown);
    }
    if (platform::Image* b = bar.get(); b && shown) {
        float closeness = sensorCloseness(distance, range);
        // A sliver stays at the edge of the range, so a shown row never reads empty.
        b->setFillAmount(std::max(closeness, 0.05f));
        b->color = sensorColor(closeness);
    }
}

void ParkingSensors::sound(float nearest) {
    const float interval = beepInterval(nearest, range, steadyBelow);
    if (interval == 0) {
        if (!m_toneOn) {
            if (auto* source = object().getComponent<platform::AudioSource>()) {
                source->clip = ToneSFX;
                source->loop = true;
                source->play();
            }
            m_toneOn = true;
        }
        m_interval = 0;
        return;
    }
    stopTone();
    if (interval < 0) {
        m_interval = -1;
        return;
    }
    // Nearing shortens the wait at once instead of sitting out the slower beat; the first
    // beep of an obstacle comes straight away.
    if (m_interval <= 0) {
        m_untilBeep = 0;
    } else {
        m_untilBeep = std::min(m_untilBeep, interval);
    }
    m_interval = interval;
    m_untilBeep -= platform::Time::deltaTime();
    if (m_untilBeep <= 0) {
        if (auto* source = object().getComponent<platform::AudioSource>()) {
            source->playOneShot(BeepSFX);
        }
        m_untilBeep = interval;
    }
}

void ParkingSensors::stopTone() {
    if (m_toneOn) {
        if (auto* source = object().getComponent<platform::AudioSource>()) {
            source->stop();
        }
        m_toneOn = false;
    }
}

void ParkingSensors::onDisable() {
    stopTone();
    m_interval = -1;
    m_distances = {};
    m_working = false;
}

} // namespace carpark
