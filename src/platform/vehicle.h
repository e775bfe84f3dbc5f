#pragma once
// The vehicle package: a car on Bullet's raycast vehicle, its on-screen driving controls, the
// shared mobile control type, desktop keyboard and controller driving, and a chase camera.
#include "platform/component.h"
#include "platform/math.h"
#include "platform/reflection.h"

#include <memory>
#include <vector>

namespace platform {

class RigidBody;

/// How the on-screen controls steer on a phone. Keyboard and controller drive whatever it is.
enum class MobileControlType { TouchButtons, GyroTilt, SteeringWheel };

/// The package's shared settings, process-wide.
class VehicleSettings {
  public:
    static MobileControlType mobileControlType();
    static void setMobileControlType(MobileControlType t);
    /// How strongly the player's steering acts, 0.5 to 1.5 (1: as built). Above 1 a stick, tilt
    /// or wheel reaches full lock with less travel; below 1 they need more, and the steering
    /// keys swing the wheels more slowly.
    static float steeringSensitivity();
    static void setSteeringSensitivity(float sensitivity);
    static constexpr float kMinSensitivity = 0.5f, kMaxSensitivity = 1.5f;
    /// Tilt within this of level (0 to 0.5) steers nothing; the rest of the range is stretched
    /// so a full tilt is still full lock.
    static float tiltDeadZone();
    static void setTiltDeadZone(float deadZone);
    static constexpr float kMaxTiltDeadZone = 0.5f;
};

/// What drives a car this step, each in its range: throttle and brake 0..1, steer -1..1.
struct DriveInput {
    float throttle = 0;
    float brake = 0;
    float steer = 0;
    bool reverse = false; // throttle drives backwards and brake only brakes (no auto reverse)
    bool handbrake = false;
};

/// A car: a rigid body on the object (added when missing), four raycast wheels, tuning from
/// the scene. Wheel visuals are the objects in wheelObjects (front left, front right, rear
/// left, rear right), turned and spun to match. The player's pedals: throttle drives forwards
/// (and brakes while rolling backwards); brake brakes, and held at rest for a moment (or
/// pressed rolling backwards) it drives backwards; the throttle then stops the car the same
/// way before it drives forwards again. Space is the handbrake on the rear wheels.
class CarController : public Component {
  public:
    ~CarController() override;
    static void describe(TypeBuilder<CarController>& t);
    // Tuning.
    float mass = 1200;          // kg
    float enginePower = 90;     // kW at the wheels
    float topSpeed = 130;       // km/h
    float reverseTopSpeed = 25; // km/h
    float brakeForce = 5000;    // N per axle at full brake (about 0.85 g for 1200 kg)
    float grip = 1.6f;          // tyre friction slip
    float suspensionStiffness = 28;
    float suspensionTravel = 0.2f; // m
    float steeringLock = 27;       // degrees at the front wheels, at low speed
    float wheelRadius = 0.34f;
    Vec3 wheelBase{0.8f, -0.25f, 1.3f}; // half track, wheel centre height, half wheelbase
    std::vector<Ref<SceneObject>> wheelObjects;
    /// Takes keyboard, controller and on-screen input (off for autopilot or demo cars).
    bool playerControlled = true;

    /// Input for the coming steps when not player controlled (autopilot), or added to it.
    void setInput(const DriveInput& input) {
        m_scripted = input;
        m_hasScripted = true;
    }
    void clearInput() { m_hasScripted = false; }
    const DriveInput& lastInput() const { return m_last; }
    /// Signed speed along the car's forward axis, km/h.
    float forwardSpeedKmh() const;
    /// Front wheel angle now, degrees (positive: to the right).
    float steeringAngle() const;
    /// A wheel's turn about its axle so far, radians, growing as the car rolls forwards
    /// (0 front left, 1 front right, 2 rear left, 3 rear right); 0 before the car is built.
    float wheelSpin(int wheel) const;
    /// How a wheel's look is turned within the car's own frame when steered by steerDegrees
    /// and turned by spinRadians from where it stands unsteered at a turn of 0.
    static Quat wheelTurn(float steerDegrees, float spinRadians);
    /// The steering lock at the current speed, degrees.
    float currentLock() const;
    /// Wheels touching the ground (0..4).
    int wheelsOnGround() const;
    /// In reverse: the brake pedal (or the reverse flag's throttle) drives backwards.
    bool inReverse() const;
    /// True while braking (for brake lights).
    bool isBraking() const { return m_last.brake > 0.05f; }
    /// The car's rigid body once it is built (from its first start), else null.
    RigidBody* body() const;
    /// The first enabled, player-controlled car on an active object of the active scene or
    /// the kept objects, or null. Walks the scenes: callers keep what it found.
    static CarController* findPlayer();

    CarController();
    void onStart() override;
    void onStep() override;
    void onFrame() override;
    void onDisable() override;
    struct Impl;

  private:
    DriveInput gatherInput();
    bool ensureVehicle();
    float m_keySteer = 0; // the steering keys' swing, slowed by a low sensitivity
    DriveInput m_scripted;
    DriveInput m_last;
    bool m_hasScripted = false;
    std::unique_ptr<Impl> m_impl;
};

/// The on-screen driving controls object (shown and hidden by the level controllers). It holds
/// three layouts; the one for the mobile control type is shown and the others hidden. Pointers
/// (touches, or the left mouse button) held over the UI objects named "Throttle", "Brake",
/// "Left", "Right" and "Wheel" in the shown layout, and the tilt in the tilt layout, feed every
/// player-controlled car. Layout references left empty default to children 0, 1 and 2.
class DrivingControls : public Component {
  public:
    static void describe(TypeBuilder<DrivingControls>& t);
    Ref<SceneObject> buttonsLayout; // throttle, brake, left, right
    Ref<SceneObject> wheelLayout;   // steering wheel, throttle, brake
    Ref<SceneObject> tiltLayout;    // throttle, brake
    /// Steering wheel turn at full lock, degrees (the "Wheel" object is turned to match).
    float wheelTurn = 120;

    /// Held state of the on-screen controls; zero while no controls object is enabled.
    static const DriveInput& touchInput();
    void onFrame() override;
    void onDisable() override;

  private:
    SceneObject* layout(int index) const;
    int m_wheelPointer = kNoPointer; // the pointer that holds the steering wheel
    static constexpr int kNoPointer = -1000;
};

/// Follows a target car. Views: behind, far behind and high, top-down; cycled by nextView()
/// (a button binds it) or the camera binding (C). A wall (what stands over 1.1 m) between the car
/// and the camera's place stops the camera on the car's side, raised to keep its distance from
/// the car; the camera is kept above the ground. An empty target follows the first object tagged "Player".
class ChaseCamera : public Component {
  public:
    static void describe(TypeBuilder<ChaseCamera>& t);
    Ref<SceneObject> target;
    int view = 0;
    /// How fast the camera closes on its place, per second.
    float smoothing = 6.0f;
    /// Degrees the view is swung round the car from behind it (180: ahead, looking back).
    float yawOffset = 0;
    static constexpr int kViewCount = 3;
    void nextView();
    /// The view every chase camera starts in (0 to kViewCount - 1), or -1 for its scene's own.
    static int startView();
    static void setStartView(int view);
    void onAfterFrame() override;
    void onStart() override;

  private:
    bool place(float blend);
    Ref<SceneObject> m_found; // the "Player" found when target is empty
};

/// Registers CarController, DrivingControls, ChaseCamera and Autopilot.
void registerVehicleTypes();

} // namespace platform
