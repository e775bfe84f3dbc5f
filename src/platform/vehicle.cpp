#include "platform/vehicle.h"

#include "platform/autopilot.h"
#include "platform/detail/bullet_world.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/replay_system.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

MobileControlType g_mobileType = MobileControlType::TouchButtons;
float g_sensitivity = 1.0f;
float g_tiltDeadZone = 0.0f;
int g_startView = -1;

// A player's analog steering (stick, tilt, on-screen wheel) times the sensitivity.
float sensitive(float steer) {
    return clampf(steer * g_sensitivity, -1, 1);
}
DriveInput g_touch;

constexpr float kPi = 3.14159265f;
constexpr float kGravity = 9.81f;
constexpr float kRestLength = 0.3f;    // suspension rest length, m
constexpr float kRollInfluence = 0.1f; // side forces act this far up the roll axis: no tipping
constexpr float kSteerRate = 2.5f;     // full lock to straight in 0.4 s
constexpr float kReverseEngage = 1.5f; // km/h: slower than this, the back pedal reverses
// Held at a standstill this long before the one pedal that braked drives the other way: a
// player can stop exactly without backing off at once.
constexpr float kShiftPause = 0.4f; // s
constexpr float kWallGap = 0.3f;    // m the chase camera keeps off a wall
// What stands higher than this over the ground under the car is a wall to the chase camera;
// cones (0.8 m) and barriers (1.0 m) stand lower, the lot's walls (1.2 m) higher.
constexpr float kWallHeight = 1.1f; // m

float radians(float degrees) {
    return degrees * kPi / 180.0f;
}

} // namespace

MobileControlType VehicleSettings::mobileControlType() {
    return g_mobileType;
}
void VehicleSettings::setMobileControlType(MobileControlType t) {
    g_mobileType = t;
}
float VehicleSettings::steeringSensitivity() {
    return g_sensitivity;
}
void VehicleSettings::setSteeringSensitivity(float sensitivity) {
    g_sensitivity = std::isfinite(sensitivity)
                        ? std::clamp(sensitivity, kMinSensitivity, kMaxSensitivity)
                        : 1.0f;
}
float VehicleSettings::tiltDeadZone() {
    return g_tiltDeadZone;
}
void VehicleSettings::setTiltDeadZone(float deadZone) {
    g_tiltDeadZone = std::isfinite(deadZone) ? std::clamp(deadZone, 0.0f, kMaxTiltDeadZone) : 0.0f;
}

// ---- the car -----------------------------------------------------------------------------

struct CarController::Impl {
    Ref<RigidBody> body;
    float steer = 0; // -1..1 of the current lock, rate limited
    float lockDegrees = 0;
    bool reverseGear = false; // the brake pedal drives (backwards), the throttle brakes
    float stoppedFor = 0;     // the stop pedal held at a standstill, s
};

CarController::CarController() : m_impl(std::make_unique<Impl>()) {}
bool CarController::inReverse() const {
    return m_impl->reverseGear;
}
CarController::~CarController() = default;

RigidBody* CarController::body() const {
    return m_impl->body.get();
}

namespace {
CarController* findPlayerIn(const SceneObject& o) {
    if (!o.activeInHierarchy()) {
        return nullptr;
    }
    for (const auto& c : o.components()) {
        auto* car = dynamic_cast<CarController*>(c.get());
        if (car && car->enabled() && car->playerControlled) {
            return car;
        }
    }
    for (const auto& child : o.children()) {
        if (CarController* car = findPlayerIn(*child)) {
            return car;
        }
    }
    return nullptr;
}
} // namespace

CarController* CarController::findPlayer() {
    if (!Engine::exists()) {
        return nullptr;
    }
    Engine& engine = Engine::current();
    for (Scene* s : {&engine.activeScene(), &engine.keptScene()}) {
        for (const auto& root : s->roots()) {
            if (CarController* car = findPlayerIn(*root)) {
                return car;
            }
        }
    }
    return nullptr;
}

void CarController::describe(TypeBuilder<CarController>& t) {
    t.positive("mass", &CarController::mass)
        .field("enginePower", &CarController::enginePower)
        .field("topSpeed", &CarController::topSpeed)
        .field("reverseTopSpeed", &CarController::reverseTopSpeed)
        .field("brakeForce", &CarController::brakeForce)
        .field("grip", &CarController::grip)
        .field("suspensionStiffness", &CarController::suspensionStiffness)
        .field("suspensionTravel", &CarController::suspensionTravel)
        .field("steeringLock", &CarController::steeringLock)
        .positive("wheelRadius", &CarController::wheelRadius)
        .field("wheelBase", &CarController::wheelBase)
        .field("wheelObjects", &CarController::wheelObjects)
        .field("playerControlled", &CarController::playerControlled);
}

bool CarController::ensureVehicle() {
    RigidBody* rb = m_impl->body.get();
    if (!rb) {
        rb = object().getComponent<RigidBody>();
        if (!rb) {
            rb = &object().addComponent<RigidBody>();
            // A car without its own centre of mass keeps it at axle height.
            rb->centerOfMass = {0, wheelBase.y, 0};
        }
        m_impl->body = rb;
    }
    PhysicsSystem* physics = PhysicsSystem::current();
    if (!physics || !rb->isActiveAndEnabled()) {
        return false;
    }
    RigidBody::Impl& b = *rb->impl();
    if (b.vehicle) {
        return b.inWorld;
    }
    rb->mass = std::max(mass, 50.0f);
    b.neverSleeps = true;
    b.dirty = true;
    physics->impl().structureDirty = true;
    btRigidBody* chassis = detail::bulletBody(*rb);
    if (!chassis) {
        return false;
    }
    btDynamicsWorld& world = physics->impl().world;
    float k = std::max(suspensionStiffness, 1.0f);
    b.tuning.m_suspensionStiffness = k;
    // Damping well below critical for a soft ride, yet enough that the car settles at once.
    b.tuning.m_suspensionCompression = 0.5f * std::sqrt(k);
    b.tuning.m_suspensionDamping = 0.8f * std::sqrt(k);
    b.tuning.m_maxSuspensionTravelCm = std::max(suspensionTravel, 0.02f) * 100;
    b.tuning.m_frictionSlip = std::max(grip, 0.1f);
    b.tuning.m_maxSuspensionForce = rb->mass * kGravity * 3;
    b.raycaster = std::make_unique<detail::VehicleRaycaster>(world, chassis);
    b.vehicle = std::make_unique<btRaycastVehicle>(b.tuning, chassis, b.raycaster.get());
    b.vehicle->setCoordinateSystem(0, 1, 2);
    btVector3 com = detail::toBt(rb->centerOfMass);
    for (int i = 0; i < 4; ++i) {
        float x = (i % 2 == 0 ? -1.0f : 1.0f) * wheelBase.x;
        float z = (i < 2 ? 1.0f : -1.0f) * wheelBase.z;
        // The vehicle works in the body's centre-of-mass frame.
        btVector3 connection = btVector3(x, wheelBase.y + kRestLength, z) - com;
        btWheelInfo& w = b.vehicle->addWheel(connection, btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                             kRestLength, wheelRadius, b.tuning, i < 2);
        w.m_rollInfluence = kRollInfluence;
    }
    world.addAction(b.vehicle.get());
    return true;
}

void CarController::onStart() {
    ensureVehicle();
}

float CarController::forwardSpeedKmh() const {
    RigidBody* rb = m_impl->body.get();
    if (!rb) {
        return 0;
    }
    return dot(rb->velocity(), transform().forward()) * 3.6f;
}

float CarController::steeringAngle() const {
    return m_impl->steer * m_impl->lockDegrees;
}

float CarController::wheelSpin(int wheel) const {
    RigidBody* rb = m_impl->body.get();
    if (!rb || !rb->impl()->vehicle || wheel < 0 || wheel >= rb->impl()->vehicle->getNumWheels()) {
        return 0;
    }
    return rb->impl()->vehicle->getWheelInfo(wheel).m_rotation;
}

Quat CarController::wheelTurn(float steerDegrees, float spinRadians) {
    // As the vehicle turns the wheels it places in onFrame: steered about the car's up, then
    // rolled about the axle, which points out of the car's left side.
    return Quat::fromAxisAngle({0, 1, 0}, steerDegrees) *
           Quat::fromAxisAngle({-1, 0, 0}, -spinRadians * 180.0f / kPi);
}

float CarController::currentLock() const {
    return m_impl->lockDegrees > 0 ? m_impl->lockDegrees : steeringLock;
}

int CarController::wheelsOnGround() const {
    RigidBody* rb = m_impl->body.get();
    if (!rb || !rb->impl()->vehicle) {
        return 0;
    }
    int n = 0;
    for (int i = 0; i < rb->impl()->vehicle->getNumWheels(); ++i) {
        n += rb->impl()->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact ? 1 : 0;
    }
    return n;
}

DriveInput CarController::gatherInput() {
    DriveInput in;
    if (playerControlled) {
        const float keySteer = (Bindings::held(Action::SteerRight) ? 1.0f : 0.0f) -
                               (Bindings::held(Action::SteerLeft) ? 1.0f : 0.0f);
        // A low sensitivity swings the wheels more slowly on the keys; it is done here, in
        // the input, so a recorded input replays the same whatever the setting is then.
        if (g_sensitivity >= 1.0f) {
            m_keySteer = keySteer;
        } else {
            const float step = kSteerRate * g_sensitivity * Time::fixedDeltaTime();
            m_keySteer += clampf(keySteer - m_keySteer, -step, step);
        }
        in.steer = m_keySteer;
        in.throttle = Bindings::held(Action::Drive) ? 1.0f : 0.0f;
        in.brake = Bindings::held(Action::Reverse) ? 1.0f : 0.0f;
        in.handbrake = Bindings::held(Action::Handbrake);
        if (Input::gamepad().connected) {
            in.throttle = std::max(in.throttle, Bindings::padValue(Action::Drive));
            in.brake = std::max(in.brake, Bindings::padValue(Action::Reverse));
            in.steer += sensitive(Bindings::padValue(Action::SteerRight) -
                                  Bindings::padValue(Action::SteerLeft));
        }
        const DriveInput& touch = DrivingControls::touchInput();
        in.throttle = std::max(in.throttle, touch.throttle);
        in.brake = std::max(in.brake, touch.brake);
        in.steer += touch.steer;
        in.handbrake = in.handbrake || touch.handbrake;
    }
    if (m_hasScripted) {
        in.throttle = std::max(in.throttle, m_scripted.throttle);
        in.brake = std::max(in.brake, m_scripted.brake);
        in.steer += m_scripted.steer;
        in.reverse = m_scripted.reverse;
        in.handbrake = in.handbrake || m_scripted.handbrake;
    }
    in.throttle = clamp01(in.throttle);
    in.brake = clamp01(in.brake);
    in.steer = clampf(in.steer, -1, 1);
    return in;
}

void CarController::onStep() {
    if (!ensureVehicle()) {
        return;
    }
    RigidBody& rb = *m_impl->body;
    btRaycastVehicle& v = *rb.impl()->vehicle;
    btRigidBody& chassis = *rb.impl()->body;
    const float dt = Time::fixedDeltaTime();
    DriveInput in = gatherInput();
    m_last = in;
    const float kmh = forwardSpeedKmh();
    const float speed = std::fabs(kmh) / 3.6f;

    // Steering: the lock narrows with speed so the car stays stable on a straight.
    float lockScale = 1.0f - 0.6f * clamp01(std::fabs(kmh) / 100.0f);
    m_impl->lockDegrees = steeringLock * lockScale;
    float step = kSteerRate * dt;
    m_impl->steer += clampf(in.steer - m_impl->steer, -step, step);
    float angle = radians(m_impl->steer * m_impl->lockDegrees);
    v.setSteeringValue(angle, 0);
    v.setSteeringValue(angle, 1);

    if (rb.isKinematic()) {
        for (int i = 0; i < 4; ++i) {
            v.applyEngineForce(0, i);
            v.setBrake(0, i);
        }
        return;
    }

    // Pedals to drive (-1..1, signed) and brake (0..1).
    float drive = 0;
    float brake = 0;
    Impl& g = *m_impl;
    if (in.reverse) {
        drive = -in.throttle;
        brake = in.brake;
        g.reverseGear = in.throttle > 0 || (g.reverseGear && in.brake == 0);
        g.stoppedFor = 0;
    } else {
        // In either gear one pedal goes and the other stops; stopping at rest, held for the
        // shift pause, changes gear, and the stop pedal then goes the other way.
        const float dir = g.reverseGear ? -1.0f : 1.0f;
        const float go = g.reverseGear ? in.brake : in.throttle;
        const float stop = g.reverseGear ? in.throttle : in.brake;
        const float along = kmh * dir; // speed in the gear's direction
        if (go > 0) {
            if (along < -kReverseEngage) {
                brake = std::max(brake, go);
            } else {
                drive += dir * go;
            }
        }
        if (stop > 0) {
            if (along > kReverseEngage) {
                brake = std::max(brake, stop);
                g.stoppedFor = 0;
            } else if (along < -kReverseEngage) {
                // Already rolling the stop pedal's way: it drives that way at once.
                g.reverseGear = !g.reverseGear;
                drive -= dir * stop;
                g.stoppedFor = 0;
            } else {
                brake = std::max(brake, stop);
                g.stoppedFor += dt;
                if (g.stoppedFor >= kShiftPause && go == 0) {
                    g.reverseGear = !g.reverseGear;
                    g.stoppedFor = 0;
                }
            }
        } else {
            g.stoppedFor = 0;
        }
    }
    // Driving against the motion (reverse flag while rolling forwards) brakes first.
    if ((drive > 0 && kmh < -kReverseEngage) || (drive < 0 && kmh > kReverseEngage)) {
        brake = std::max(brake, std::fabs(drive));
        drive = 0;
    }

    const float m = rb.mass;
    const float power = std::max(enginePower, 1.0f) * 1000.0f;
    const float maxTraction = m * 4.5f; // about 0-100 km/h in 7 s
    float force = 0;
    if (drive != 0) {
        float limit = drive > 0 ? topSpeed : reverseTopSpeed;
        if (std::fabs(kmh) < limit) {
            force = std::min(maxTraction, power / std::max(speed, 1.0f)) * drive;
        }
    }
    if (drive != 0 || brake > 0 || speed > 0.3f) {
        chassis.activate(true);
    }
    // Air drag sized so that full power balances it at the top speed.
    float vt = std::max(topSpeed, 10.0f) / 3.6f;
    float dragCoefficient = power / (vt * vt * vt);
    btVector3 vel = chassis.getLinearVelocity();
    chassis.applyCentralForce(-vel * (dragCoefficient * vel.length()));

    // Brake impulses per wheel and step. Idle: a light roll-out; at a stand the car holds.
    float perWheelBrake = brakeForce * 0.5f * brake;
    float idle = m * (speed < 0.5f ? 2.0f : 0.35f) / 4.0f;
    for (int i = 0; i < 4; ++i) {
        float wheelBrake = force == 0 ? std::max(perWheelBrake, idle) : 0.0f;
        float wheelForce = force / 4.0f;
        if (in.handbrake && i >= 2) {
            wheelBrake = m * kGravity * 0.5f;
            wheelForce = 0;
        }
        v.applyEngineForce(wheelForce, i);
        v.setBrake(wheelBrake * dt, i);
    }
}

void CarController::onFrame() {
    RigidBody* rb = m_impl->body.get();
    if (!rb || !rb->impl()->vehicle) {
        return;
    }
    btRaycastVehicle& v = *rb->impl()->vehicle;
    for (int i = 0; i < v.getNumWheels() && static_cast<std::size_t>(i) < wheelObjects.size();
         ++i) {
        SceneObject* wheel = wheelObjects[static_cast<std::size_t>(i)].get();
        if (!wheel) {
            continue;
        }
        // Refreshing the transform clears the contact flag; the next step sets it again.
        bool contact = v.getWheelInfo(i).m_raycastInfo.m_isInContact;
        v.updateWheelTransform(i, false);
        v.getWheelInfo(i).m_raycastInfo.m_isInContact = contact;
        const btTransform& t = v.getWheelInfo(i).m_worldTransform;
        wheel->transform().setPosition(detail::fromBt(t.getOrigin()));
        wheel->transform().setRotation(detail::fromBt(t.getRotation()));
    }
}

void CarController::onDisable() {
    m_last = {};
    RigidBody* rb = m_impl->body.get();
    if (rb && rb->impl()->vehicle) {
        for (int i = 0; i < 4; ++i) {
            rb->impl()->vehicle->applyEngineForce(0, i);
            rb->impl()->vehicle->setBrake(rb->mass, i);
        }
    }
}

// ---- on-screen controls ------------------------------------------------------------------

void DrivingControls::describe(TypeBuilder<DrivingControls>& t) {
    t.field("buttonsLayout", &DrivingControls::buttonsLayout)
        .field("wheelLayout", &DrivingControls::wheelLayout)
        .field("tiltLayout", &DrivingControls::tiltLayout)
        .field("wheelTurn", &DrivingControls::wheelTurn);
}

const DriveInput& DrivingControls::touchInput() {
    return g_touch;
}

SceneObject* DrivingControls::layout(int index) const {
    const Ref<SceneObject>* refs[3] = {&buttonsLayout, &wheelLayout, &tiltLayout};
    if (SceneObject* o = refs[index]->get()) {
        return o;
    }
    if (buttonsLayout || wheelLayout || tiltLayout) {
        return nullptr;
    }
    return object().child(static_cast<std::size_t>(index));
}

namespace {

SceneObject* findNamed(SceneObject& root, std::string_view name) {
    if (root.name() == name) {
        return &root;
    }
    for (auto& c : root.children()) {
        if (SceneObject* f = findNamed(*c, name)) {
            return f;
        }
    }
    return nullptr;
}

struct Pointer {
    int id;
    Vec2 at; // window pixels, origin bottom-left
};

std::vector<Pointer> heldPointers() {
    std::vector<Pointer> out;
    for (int i = 0; i < Input::touchCount(); ++i) {
        const Touch& t = Input::touch(i);
        if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
            out.push_back({t.id, t.position});
        }
    }
    if (Input::mouseButton(0)) {
        out.push_back({-1, Input::mousePosition()});
    }
    return out;
}

/// The rect of a control, when it is shown and has one.
bool controlRect(SceneObject* layout, std::string_view name, Rect& out) {
    SceneObject* o = layout ? findNamed(*layout, name) : nullptr;
    if (!o || !o->activeInHierarchy()) {
        return false;
    }
    auto* r = o->getComponent<UiRect>();
    if (!r) {
        return false;
    }
    out = r->windowRect();
    return true;
}

bool held(SceneObject* layout, std::string_view name, const std::vector<Pointer>& pointers) {
    // Working out a control's rect walks its canvas; with nothing pressed there is no need.
    if (pointers.empty()) {
        return false;
    }
    Rect r;
    if (!controlRect(layout, name, r)) {
        return false;
    }
    return std::any_of(pointers.begin(), pointers.end(),
                       [&](const Pointer& p) { return r.contains(p.at); });
}

} // namespace

void DrivingControls::onFrame() {
    int shown = 0;
    switch (VehicleSettings::mobileControlType()) {
    case MobileControlType::TouchButtons:
        shown = 0;
        break;
    case MobileControlType::SteeringWheel:
        shown = 1;
        break;
    case MobileControlType::GyroTilt:
        shown = 2;
        break;
    }
    for (int i = 0; i < 3; ++i) {
        if (SceneObject* l = layout(i)) {
            l->setActive(i == shown);
        }
    }
    SceneObject* active = layout(shown);
    std::vector<Pointer> pointers = heldPointers();
    DriveInput in;
    in.throttle = held(active, "Throttle", pointers) ? 1.0f : 0.0f;
    in.brake = held(active, "Brake", pointers) ? 1.0f : 0.0f;
    if (shown == 0) {
        in.steer = (held(active, "Right", pointers) ? 1.0f : 0.0f) -
                   (held(active, "Left", pointers) ? 1.0f : 0.0f);
    } else if (shown == 1) {
        Rect r;
        if (controlRect(active, "Wheel", r)) {
            auto it = std::find_if(pointers.begin(), pointers.end(),
                                   [&](const Pointer& p) { return p.id == m_wheelPointer; });
            if (it == pointers.end()) {
                m_wheelPointer = kNoPointer;
                it = std::find_if(pointers.begin(), pointers.end(),
                                  [&](const Pointer& p) { return r.contains(p.at); });
                if (it != pointers.end()) {
                    m_wheelPointer = it->id;
                }
            }
            if (it != pointers.end()) {
                // Dragging sideways from the wheel's centre turns it; half its width is full lock.
                float half = std::max(r.width * 0.5f, 1.0f);
                in.steer = sensitive((it->at.x - (r.x + r.width * 0.5f)) / half);
            }
            if (SceneObject* w = findNamed(*active, "Wheel")) {
                w->transform().setLocalEulerAngles({0, 0, -in.steer * wheelTurn});
            }
        }
    } else {
        // Level within the dead zone; past it the rest of the range reaches full tilt.
        const float t = Input::tilt().x;
        const float dz = g_tiltDeadZone;
        const float past = std::max(std::fabs(t) - dz, 0.0f) / (1.0f - dz);
        in.steer = sensitive(std::copysign(past, t) * 1.5f);
    }
    g_touch = in;
}

void DrivingControls::onDisable() {
    g_touch = {};
    m_wheelPointer = kNoPointer;
}

// ---- the chase camera --------------------------------------------------------------------

void ChaseCamera::describe(TypeBuilder<ChaseCamera>& t) {
    t.field("target", &ChaseCamera::target)
        .field("view", &ChaseCamera::view)
        .field("smoothing", &ChaseCamera::smoothing)
        .handler("nextView", &ChaseCamera::nextView);
}

void ChaseCamera::nextView() {
    view = (std::clamp(view, 0, kViewCount - 1) + 1) % kViewCount;
    if (ReplaySystem* replays = ReplaySystem::current()) {
        replays->recordAction(ReplaySystem::kCameraViewAction, view);
    }
}

int ChaseCamera::startView() {
    return g_startView;
}
void ChaseCamera::setStartView(int view) {
    g_startView = view >= 0 && view < kViewCount ? view : -1;
}

void ChaseCamera::onStart() {
    if (g_startView >= 0) {
        view = g_startView;
    }
    place(1.0f);
}

void ChaseCamera::onAfterFrame() {
    if (Bindings::pressed(Action::Camera)) {
        nextView();
    }
    float dt = Time::deltaTime();
    place(1.0f - std::exp(-std::max(smoothing, 0.0f) * dt));
}

bool ChaseCamera::place(float blend) {
    SceneObject* t = target.get();
    if (!t) {
        // The search walks the whole scene: keep what it found while that is still a live,
        // active "Player".
        t = m_found.get();
        if (!t || !t->activeInHierarchy() || t->tag() != "Player") {
            t = SceneObject::findWithTag("Player");
            m_found = Ref<SceneObject>(t);
        }
        if (!t) {
            return false;
        }
    }
    Vec3 focus = t->transform().position();
    Vec3 forward = t->transform().forward();
    forward.y = 0;
    forward = length(forward) > 1e-3f ? normalize(forward) : Vec3{0, 0, 1};
    if (yawOffset != 0) {
        forward = Quat::fromAxisAngle({0, 1, 0}, yawOffset) * forward;
    }
    Vec3 desired;
    Vec3 look;
    // How far out from the car, level, a wall lets the camera stand.
    float reach = std::numeric_limits<float>::infinity();
    switch (std::clamp(view, 0, kViewCount - 1)) {
    case 0:
        desired = focus - forward * 6.0f + Vec3{0, 2.3f, 0};
        look = focus + forward * 2.0f + Vec3{0, 0.8f, 0};
        break;
    case 1:
        desired = focus - forward * 11.0f + Vec3{0, 5.5f, 0};
        look = focus + forward * 3.0f;
        break;
    default:
        desired = focus - forward * 0.5f + Vec3{0, 18.0f, 0};
        look = focus;
        break;
    }
    if (PhysicsSystem* physics = PhysicsSystem::current()) {
        unsigned mask = ~0u;
        if (t->layer() >= 0 && t->layer() < 32) {
            mask &= ~(1u << t->layer());
        }
        // A wall between the car and its place stops the camera on the car's side, even one
        // low enough for the sight line to pass over (the camera would look at its back with
        // the car hidden): cast level from over the car, at wall height, out to over the
        // place. Ground and ramps do not stop it, nor cones and barriers, which stand lower.
        // Brought in, the camera rises to keep its distance, so that it looks down on the car
        // and the wall instead of sitting on the car's roof.
        RaycastHit hit;
        Vec3 out = desired - focus;
        out.y = 0;
        const float wanted = length(out);
        Vec3 over = focus;
        over.y = (physics->raycast(focus, {0, -1, 0}, kWallHeight, hit, mask) ? hit.point.y
                                                                              : focus.y - 0.5f) +
                 kWallHeight;
        if (wanted > 0.01f &&
            physics->raycastPastGround(over, out, wanted, kGroundFaceNormalY, hit, mask)) {
            reach = std::max(hit.distance - kWallGap, 0.0f);
            const float up = desired.y - focus.y;
            desired = focus + out * (reach / wanted);
            desired.y += std::sqrt(up * up + wanted * wanted - reach * reach);
        }
        // Whatever the sight line from over the car meets pulls the camera in too (a roof,
        // a wall taller than the place).
        Vec3 from = focus + Vec3{0, 1.0f, 0};
        Vec3 toCam = desired - from;
        if (length(toCam) > 0.01f && physics->raycast(from, toCam, length(toCam), hit, mask)) {
            desired = hit.point - normalize(toCam) * kWallGap;
        }
        // It never sinks below the ground.
        if (physics->raycast(desired + Vec3{0, 3.0f, 0}, {0, -1, 0}, 6.0f, hit, mask)) {
            desired.y = std::max(desired.y, hit.point.y + 0.5f);
        }
    }
    Transform& cam = transform();
    Vec3 p = lerp(cam.position(), desired, clamp01(blend));
    // Closing in on its place, the camera never lags out past the wall.
    Vec3 off = p - focus;
    off.y = 0;
    if (length(off) > reach) {
        p += off * (reach / length(off) - 1.0f);
    }
    cam.setPosition(p);
    Vec3 dir = look - p;
    if (length(dir) > 1e-3f) {
        Vec3 up = std::fabs(normalize(dir).y) > 0.99f ? forward : Vec3{0, 1, 0};
        cam.setRotation(Quat::lookRotation(dir, up));
    }
    return true;
}

void registerVehicleTypes() {
    TypeRegistry::registerComponent<CarController>("CarController");
    TypeRegistry::registerComponent<DrivingControls>("DrivingControls");
    TypeRegistry::registerComponent<ChaseCamera>("ChaseCamera");
    TypeRegistry::registerComponent<Autopilot>("Autopilot");
}

} // namespace platform
