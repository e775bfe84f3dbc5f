#pragma once
// A small driver for playtests and demos: pure pursuit along a list of points with a speed
// profile, a stuck detector that backs off, and parking into a bay forwards or in reverse.
// It drives a car only through CarController::setInput.
#include "platform/component.h"
#include "platform/math.h"
#include "platform/reflection.h"
#include "platform/vehicle.h"

#include <vector>

namespace platform {

/// Where to park: the bay's centre and the way a parked car faces.
struct ParkingGoal {
    Vec3 position;
    Vec3 forward{0, 0, 1};
    /// Back in: the car drives past the bay, then reverses in, ending facing forward.
    bool reverse = false;
    /// The car counts as parked within this distance of the centre, metres.
    float tolerance = 0.7f;
};

/// What the driver knows of its car each step.
struct CarState {
    Vec3 position;
    Vec3 forward{0, 0, 1};
    float speedKmh = 0;     // signed, along forward
    float lockDegrees = 27; // the car's steering lock now
    float wheelbase = 2.6f; // metres
};

/// The controller itself, free of the engine: the playtest command and the component use it.
class AutopilotDriver {
  public:
    /// Drives through these points in order, then parks when a goal is set.
    void setRoute(std::vector<Vec3> points);
    void setParking(const ParkingGoal& goal);
    void clearParking();
    /// Starts the route again from its first point.
    void restart();
    /// The input for the coming step.
    DriveInput update(const CarState& car, float dt);

    /// True once the car stands still inside the bay.
    bool parked() const { return m_parked; }
    /// Index of the leg being driven (route points first, then the parking legs).
    int currentLeg() const { return m_leg; }
    int legCount() const { return static_cast<int>(m_legs.size()); }
    /// How often the stuck detector has backed the car off.
    int recoveries() const { return m_recoveries; }

    float cruiseSpeed = 28;   // km/h on open road
    float cornerSpeed = 12;   // km/h through sharp turns
    float parkingSpeed = 7;   // km/h on the final approach
    float reachRadius = 2.5f; // a route point is reached this close, metres

  private:
    struct Leg {
        Vec3 target;
        bool backwards = false;
        bool stop = false; // the bay: stop inside it
        float speed = 0;
    };
    // One step of update, by concern: the leg's end, steering, the speed profile, recovery.
    struct Pursuit {
        float steer = 0;    // -1..1 towards the aim point, before the reversing swap
        float sinAlpha = 0; // of the angle to the aim point; +-1 when it lies behind
        bool behind = false;
        Vec3 heading; // the way the car moves on this leg
        Vec3 seg;     // the leg's line on the ground
    };
    void buildLegs();
    void nextLeg();
    DriveInput recoverStep(float dt);
    /// At a stopping leg's end: brakes, then moves on, parks or pulls out to realign. False
    /// while the car is not there yet.
    bool stopAtLegEnd(const CarState& car, float dist, Vec3 along, DriveInput& in);
    Pursuit pursue(const Leg& leg, const CarState& car) const;
    float targetSpeed(const Leg& leg, const CarState& car, float dist, const Pursuit& aim) const;
    void holdSpeed(const Leg& leg, float speedKmh, float target, DriveInput& in) const;
    /// Backs off and adds a detour after pushing without moving for a while.
    void watchForStuck(const Leg& leg, const CarState& car, Vec3 heading, float dt,
                       const DriveInput& in);
    std::vector<Vec3> m_points;
    ParkingGoal m_goal;
    bool m_hasGoal = false;
    std::vector<Leg> m_legs;
    Vec3 m_legStart;
    bool m_legStarted = false;
    int m_leg = 0;
    bool m_parked = false;
    float m_stuckTime = 0;
    float m_recoverTime = 0;
    float m_recoverSteer = 0;
    bool m_recoverBackwards = true;
    int m_recoveries = 0;
    int m_realigns = 0; // pull-outs after stopping askew in the bay
};

/// Drives the car it names (or the CarController on its own object) through the route
/// objects' positions in order, then into the bay.
class Autopilot : public Component {
  public:
    static void describe(TypeBuilder<Autopilot>& t);
    Ref<CarController> car;
    std::vector<Ref<SceneObject>> route;
    /// The bay; its forward axis is the way a parked car faces. Empty: no parking.
    Ref<SceneObject> bay;
    bool reverseIntoBay = false;
    float cruiseSpeed = 28; // km/h

    AutopilotDriver& driver() { return m_driver; }
    bool parked() const { return m_driver.parked(); }

    void onStart() override;
    void onStep() override;
    void onDisable() override;

  private:
    CarController* target() const;
    AutopilotDriver m_driver;
};

} // namespace platform
