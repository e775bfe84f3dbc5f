#pragma once
// Parking sensors: rays from the player car's bumpers find the nearest obstacle at each end; a
// bar per end on the HUD shows it and a beep quickens as it nears, a steady tone at the closest.
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/reflection.h"
#include "platform/ui.h"

#include <limits>

namespace platform {
class CarController;
class PhysicsSystem;
class RigidBody;
class Transform;
} // namespace platform

namespace carpark {

/// The car a parking aid follows: the controller on its `car` object when one is set, else the
/// live player's car, kept in `cache` while it stays the player's (finding it walks the scene).
platform::CarController* followedCar(const platform::Ref<platform::SceneObject>& car,
                                     platform::Ref<platform::CarController>& cache);

/// No obstacle within range.
inline constexpr float kNoObstacle = std::numeric_limits<float>::infinity();

/// Where a car's bumpers are, in its own space (metres): the rays start on the bumper faces.
struct Bumpers {
    float halfWidth = 0.8f;
    float front = 2.0f;   // z of the front face
    float rear = -2.0f;   // z of the rear face
    float height = -0.1f; // y of the rays
};

/// The nearest obstacle at each end, metres from the bumper face; kNoObstacle when none.
struct SensorDistances {
    float front = kNoObstacle;
    float rear = kNoObstacle;
};

/// The bumpers of a car from its own (non-trigger) box collider; the default layout without one.
Bumpers bumpersOf(const platform::SceneObject& car);

/// Casts a few rays out of each bumper (straight ahead and splayed at the corners) up to range,
/// in two rows: at bumper height, and just over the ground under the bumper for kerbs and blocks
/// too low for the first. The car's own colliders, trigger zones (gates, coins, bays) and
/// ground-like faces (facing up: the lot, and ramps a ray meets when the car pitches) are not
/// obstacles, and do not hide one behind them.
SensorDistances senseObstacles(const platform::PhysicsSystem& physics,
                               const platform::Transform& car, const platform::RigidBody* self,
                               const Bumpers& bumpers, float range);

/// Seconds from one beep to the next for an obstacle at distance: negative when silent (at or
/// beyond range), 0 for the steady tone (at steadyBelow or nearer), and in between rising from
/// fastest just outside steadyBelow to slowest at range.
float beepInterval(float distance, float range, float steadyBelow);

/// How full a bar is for an obstacle at distance: 0 at range and beyond, 1 touching.
float sensorCloseness(float distance, float range);

/// The bar's colour for a closeness: green, through yellow, to red.
platform::Color sensorColor(float closeness);

/// On a HUD object of a level. Follows the player's car (the one set, else the first
/// player-controlled car found), and works only while the settings have the sensors on, the
/// car is slow or reversing, and the activeWith object (the driving controls, hidden behind
/// every panel) is active.
class ParkingSensors : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<ParkingSensors>& t);
    platform::Ref<platform::SceneObject> car;
    platform::Ref<platform::SceneObject> activeWith;
    /// Each end's row (shown while an obstacle is in range) and its bar (fill and colour).
    platform::Ref<platform::SceneObject> frontRow, rearRow;
    platform::Ref<platform::Image> frontBar, rearBar;
    /// A short beep, played once per beep, and a looping tone on this object's AudioSource.
    platform::AudioClipRef BeepSFX, ToneSFX;
    float range = 2.0f;        // m
    float steadyBelow = 0.35f; // m
    /// Above this speed forwards (km/h) the sensors rest, as a real car's do.
    float activeBelowKmh = 15.0f;

    /// What the rays saw at their latest look, 30 a second (kNoObstacle at both ends while
    /// resting).
    const SensorDistances& distances() const { return m_distances; }
    /// Whether the sensors work this frame.
    bool isWorking() const { return m_working; }

    void onFrame() override;
    void onDisable() override;

  private:
    void showRow(const platform::Ref<platform::SceneObject>& row,
                 const platform::Ref<platform::Image>& bar, float distance);
    void sound(float nearest);
    void stopTone();

    platform::Ref<platform::CarController> m_car;
    SensorDistances m_distances;
    bool m_working = false;
    bool m_toneOn = false;
    // Fourteen rays are most of a level frame's own work; thirty looks a second is more
    // than the bar and the beep can show.
    static constexpr float kSenseInterval = 1.0f / 30.0f;
    float m_untilSense = 0; // s of game time to the next look; 0 or less: due
    float m_untilBeep = 0;  // s of game time to the next beep; 0 or less: due
    float m_interval = -1; // the interval in use, negative while silent
};

} // namespace carpark
