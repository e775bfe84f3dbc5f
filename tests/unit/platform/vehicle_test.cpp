#include "platform/vehicle.h"

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace platform;

namespace {

class CarWorld : public ::testing::Test {
  protected:
    CarWorld() {
        Input::reset();
        engine.addSystem<InputSystem>();
        physics = &engine.addSystem<PhysicsSystem>();
        engine.newScene("Track");
        SceneObject& ground = SceneObject::create("Ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().size = {3000, 1, 3000};
    }
    ~CarWorld() override {
        Input::reset();
        VehicleSettings::setMobileControlType(MobileControlType::TouchButtons);
    }

    CarController& makeCar(Vec3 at = {0, 0.7f, 0}, bool player = false) {
        SceneObject& car = SceneObject::create("Car");
        car.setLayer(8);
        car.transform().setPosition(at);
        auto& rb = car.addComponent<RigidBody>();
        rb.centerOfMass = {0, -0.3f, 0};
        auto& box = car.addComponent<BoxCollider>();
        box.size = {1.8f, 0.8f, 4.2f};
        box.center = {0, 0.25f, 0};
        for (const char* name : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) {
            wheels.push_back(&SceneObject::create(name, &car));
        }
        auto& cc = car.addComponent<CarController>();
        cc.playerControlled = player;
        for (auto* w : wheels) {
            cc.wheelObjects.emplace_back(w);
        }
        steps(60); // settle on the suspension
        return cc;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            engine.runFrame(0.02f);
        }
    }
    /// Drives with a fixed input until the predicate holds or the time runs out; the seconds.
    template <class Pred>
    float driveUntil(CarController& car, DriveInput in, float maxSeconds, Pred done) {
        float t = 0;
        while (t < maxSeconds && !done()) {
            car.setInput(in);
            steps(1);
            t += 0.02f;
        }
        return t;
    }
    static DriveInput pedal(float throttle, float brake = 0, float steer = 0) {
        DriveInput in;
        in.throttle = throttle;
        in.brake = brake;
        in.steer = steer;
        return in;
    }

    Engine engine;
    PhysicsSystem* physics = nullptr;
    std::vector<SceneObject*> wheels;
};

TEST_F(CarWorld, RestsOnItsWheelsWithoutJitter) {
    CarController& car = makeCar();
    EXPECT_EQ(car.wheelsOnGround(), 4);
    Vec3 p0 = car.transform().position();
    Quat q0 = car.transform().rotation();
    steps(150);
    EXPECT_LT(distance(car.transform().position(), p0), 0.002f);
    EXPECT_LT(angleBetween(car.transform().rotation(), q0), 0.1f);
    // The wheel visuals hang below the body at the tuned height, under their corners.
    Vec3 fl = wheels[0]->transform().position();
    Vec3 rr = wheels[3]->transform().position();
    EXPECT_NEAR(fl.y, car.wheelRadius, 0.03f);
    EXPECT_LT(fl.x, 0);
    EXPECT_GT(fl.z, 0);
    EXPECT_GT(rr.x, 0);
    EXPECT_LT(rr.z, 0);
}

TEST_F(CarWorld, AcceleratesToNearItsTopSpeed) {
    CarController& car = makeCar();
    float to100 = driveUntil(car, pedal(1), 30, [&] { return car.forwardSpeedKmh() >= 100; });
    EXPECT_GT(to100, 4.0f);
    EXPECT_LT(to100, 15.0f);
    driveUntil(car, pedal(1), 40, [] { return false; });
    float top = car.forwardSpeedKmh();
    EXPECT_GT(top, 0.9f * car.topSpeed);
    EXPECT_LT(top, 1.03f * car.topSpeed);
    // Straight ahead: it kept its line.
    EXPECT_LT(std::fabs(car.transform().position().x), 2.0f);
}

TEST_F(CarWorld, BrakesFirmlyToAStop) {
    CarController& car = makeCar();
    driveUntil(car, pedal(1), 20, [&] { return car.forwardSpeedKmh() >= 50; });
    float z0 = car.transform().position().z;
    float t = driveUntil(car, pedal(0, 1), 10, [&] { return car.forwardSpeedKmh() < 0.5f; });
    float distanceToStop = car.transform().position().z - z0;
    // From 50 km/h a car stops in 10 to 20 m, in about 1.5 to 3 s.
    EXPECT_GT(distanceToStop, 8.0f);
    EXPECT_LT(distanceToStop, 20.0f);
    EXPECT_LT(t, 3.5f);
    // Let go: it stays where it stopped.
    car.setInput({});
    steps(100);
    EXPECT_LT(std::fabs(car.forwardSpeedKmh()), 0.3f);
}

TEST_F(CarWorld, HoldingTheBrakeAtRestReversesAndThrottleThenBrakes) {
    CarController& car = makeCar();
    driveUntil(car, pedal(0, 1), 8, [] { return false; });
    EXPECT_LT(car.forwardSpeedKmh(), -0.8f * car.reverseTopSpeed);
    EXPECT_GT(car.forwardSpeedKmh(), -1.05f * car.reverseTopSpeed);
    EXPECT_LT(car.transform().position().z, -10.0f);
    // Throttle while rolling backwards brakes first, then drives forwards.
    float t = driveUntil(car, pedal(1), 5, [&] { return car.forwardSpeedKmh() > 0; });
    EXPECT_LT(t, 3.0f);
    EXPECT_TRUE(car.isBraking() || car.lastInput().throttle > 0);
}

TEST_F(CarWorld, BrakingToAStopHoldsAMomentBeforeTheSamePedalReverses) {
    CarController& car = makeCar();
    driveUntil(car, pedal(1), 10, [&] { return car.forwardSpeedKmh() >= 20; });
    driveUntil(car, pedal(0, 1), 5, [&] { return car.forwardSpeedKmh() < 1.0f; });
    EXPECT_FALSE(car.inReverse());
    // Still held: the car stands for a moment, then backs away.
    float z = car.transform().position().z;
    driveUntil(car, pedal(0, 1), 0.3f, [] { return false; });
    EXPECT_NEAR(car.transform().position().z, z, 0.05f);
    EXPECT_FALSE(car.inReverse());
    driveUntil(car, pedal(0, 1), 1.5f, [] { return false; });
    EXPECT_TRUE(car.inReverse());
    EXPECT_LT(car.forwardSpeedKmh(), -2.0f);
    // The throttle stops the reversing car the same way before it drives forwards.
    driveUntil(car, pedal(1), 5, [&] { return car.forwardSpeedKmh() > -1.0f; });
    z = car.transform().position().z;
    driveUntil(car, pedal(1), 0.3f, [] { return false; });
    EXPECT_NEAR(car.transform().position().z, z, 0.05f);
    EXPECT_TRUE(car.inReverse());
    driveUntil(car, pedal(1), 1.5f, [] { return false; });
    EXPECT_FALSE(car.inReverse());
    EXPECT_GT(car.forwardSpeedKmh(), 2.0f);
}

TEST_F(CarWorld, ExplicitReverseDrivesBackwards) {
    CarController& car = makeCar();
    DriveInput back = pedal(1);
    back.reverse = true;
    driveUntil(car, back, 3, [] { return false; });
    EXPECT_LT(car.forwardSpeedKmh(), -10);
}

// At walking pace with full lock the car circles with a radius of 5 to 6.5 m, and a right
// steer turns it to the right (towards +x when it faces +z).
TEST_F(CarWorld, FullLockCirclesWithARealisticRadius) {
    CarController& car = makeCar();
    driveUntil(car, pedal(0.4f), 10, [&] { return car.forwardSpeedKmh() >= 12; });
    std::vector<Vec3> path;
    float heading0 = car.transform().eulerAngles().y;
    for (int i = 0; i < 600; ++i) {
        DriveInput in = pedal(car.forwardSpeedKmh() < 12 ? 0.4f : 0.0f, 0, 1);
        car.setInput(in);
        steps(1);
        if (i > 100) {
            path.push_back(car.transform().position());
        }
    }
    EXPECT_NE(car.transform().eulerAngles().y, heading0);
    Vec3 centre;
    for (Vec3 p : path) {
        centre += p;
    }
    centre = centre / static_cast<float>(path.size());
    float mean = 0, spread = 0;
    for (Vec3 p : path) {
        mean += distance(Vec3{p.x, 0, p.z}, Vec3{centre.x, 0, centre.z});
    }
    mean /= static_cast<float>(path.size());
    for (Vec3 p : path) {
        spread = std::max(
            spread, std::fabs(distance(Vec3{p.x, 0, p.z}, Vec3{centre.x, 0, centre.z}) - mean));
    }
    EXPECT_GT(mean, 4.5f);
    EXPECT_LT(mean, 6.5f);
    EXPECT_LT(spread, 0.8f) << "not a circle";
    // Turning right from facing +z: the centre lies to the right.
    EXPECT_GT(centre.x, 0);
}

TEST_F(CarWorld, DoesNotTipAtFullLockAtSpeed) {
    CarController& car = makeCar();
    driveUntil(car, pedal(1), 20, [&] { return car.forwardSpeedKmh() >= 70; });
    float minUp = 1;
    for (int i = 0; i < 250; ++i) {
        car.setInput(pedal(0.6f, 0, i % 100 < 50 ? 1.0f : -1.0f));
        steps(1);
        minUp = std::min(minUp, car.transform().up().y);
    }
    EXPECT_GT(minUp, 0.9f);
    EXPECT_GE(car.wheelsOnGround(), 3);
}

TEST_F(CarWorld, KinematicFlagFreezesADrivingCar) {
    CarController& car = makeCar();
    driveUntil(car, pedal(1), 10, [&] { return car.forwardSpeedKmh() >= 40; });
    auto* rb = car.object().getComponent<RigidBody>();
    rb->setKinematic(true);
    Vec3 p = car.transform().position();
    driveUntil(car, pedal(1), 2, [] { return false; });
    EXPECT_EQ(car.transform().position(), p);
    EXPECT_EQ(car.forwardSpeedKmh(), 0);
    rb->setKinematic(false);
    driveUntil(car, pedal(1), 2, [] { return false; });
    EXPECT_GT(car.transform().position().z, p.z + 1);
}

// ---- the player's inputs ----------------------------------------------------------------

/// A controls object with the three layouts, each with its named buttons as UI rects.
struct Controls {
    SceneObject* root;
    SceneObject* layouts[3];
};

SceneObject& uiButton(const char* name, SceneObject& parent, Vec2 at) {
    SceneObject& o = SceneObject::create(name, &parent);
    auto& r = o.addComponent<UiRect>();
    r.anchorMin = r.anchorMax = {0, 0};
    r.pivot = {0, 0};
    r.anchoredPosition = at;
    r.sizeDelta = {100, 100};
    return o;
}

Controls makeControls() {
    SceneObject& canvas = SceneObject::create("Canvas");
    canvas.addComponent<Canvas>();
    SceneObject& panel = SceneObject::create("drvpanel", &canvas);
    auto& full = panel.addComponent<UiRect>();
    full.anchorMin = {0, 0};
    full.anchorMax = {1, 1};
    full.sizeDelta = {0, 0};
    Controls c{&panel, {}};
    const char* names[3] = {"Buttons", "SteeringWheel", "Tilt"};
    for (int i = 0; i < 3; ++i) {
        SceneObject& l = SceneObject::create(names[i], &panel);
        auto& lr = l.addComponent<UiRect>();
        lr.anchorMin = {0, 0};
        lr.anchorMax = {1, 1};
        lr.sizeDelta = {0, 0};
        c.layouts[i] = &l;
        uiButton("Throttle", l, {1100, 50});
        uiButton("Brake", l, {950, 50});
    }
    uiButton("Left", *c.layouts[0], {50, 50});
    uiButton("Right", *c.layouts[0], {200, 50});
    SceneObject& wheel = uiButton("Wheel", *c.layouts[1], {100, 100});
    wheel.getComponent<UiRect>()->sizeDelta = {200, 200};
    panel.addComponent<DrivingControls>();
    return c;
}

/// Drives the player car for a second with the feed given, and reports how it moved.
struct Outcome {
    float speedKmh;
    float steer; // the car's steering angle, degrees
};

TEST_F(CarWorld, EveryMobileControlTypeAndTheKeyboardDriveThePlayerCar) {
    Input::feedScreenSize({1280, 720});
    Controls controls = makeControls();
    CarController& car = makeCar({0, 0.7f, 0}, true);
    Vec3 start = car.transform().position();
    Quat startRot = car.transform().rotation();

    struct Case {
        const char* name;
        MobileControlType type;
        std::function<void()> press; // fed once, held
        std::function<void()> release;
        int shownLayout;
    };
    std::vector<Case> cases = {
        {"touch buttons", MobileControlType::TouchButtons,
         [] {
             Input::feedTouch(1, {1150, 100});
             Input::feedTouch(2, {250, 100});
         },
         [] {
             Input::feedTouchEnd(1);
             Input::feedTouchEnd(2);
         },
         0},
        {"steering wheel", MobileControlType::SteeringWheel,
         [] {
             Input::feedTouch(1, {1150, 100});
             Input::feedTouch(3, {290, 200});
         },
         [] {
             Input::feedTouchEnd(1);
             Input::feedTouchEnd(3);
         },
         1},
        {"tilt", MobileControlType::GyroTilt,
         [] {
             Input::feedTouch(1, {1150, 100});
             Input::feedTilt({0.8f, 0});
         },
         [] {
             Input::feedTouchEnd(1);
             Input::feedTilt({0, 0});
         },
         2},
        {"keyboard over tilt", MobileControlType::GyroTilt,
         [] {
             Input::feedKey(Key::W, true);
             Input::feedKey(Key::D, true);
         },
         [] {
             Input::feedKey(Key::W, false);
             Input::feedKey(Key::D, false);
         },
         2},
        {"keyboard arrows over buttons", MobileControlType::TouchButtons,
         [] {
             Input::feedKey(Key::Up, true);
             Input::feedKey(Key::Right, true);
         },
         [] {
             Input::feedKey(Key::Up, false);
             Input::feedKey(Key::Right, false);
         },
         0},
    };
    for (const Case& c : cases) {
        car.transform().setPosition(start);
        car.transform().setRotation(startRot);
        car.object().getComponent<RigidBody>()->setVelocity({});
        VehicleSettings::setMobileControlType(c.type);
        steps(30);
        c.press();
        steps(50);
        Outcome o{car.forwardSpeedKmh(), car.steeringAngle()};
        EXPECT_TRUE(controls.layouts[c.shownLayout]->activeSelf()) << c.name;
        for (int i = 0; i < 3; ++i) {
            if (i != c.shownLayout) {
                EXPECT_FALSE(controls.layouts[i]->activeSelf()) << c.name;
            }
        }
        EXPECT_GT(o.speedKmh, 5) << c.name;
        EXPECT_GT(o.steer, 5) << c.name << ": steers right";
        c.release();
        steps(100);
        EXPECT_NEAR(car.steeringAngle(), 0, 0.5f) << c.name;
    }
}

TEST_F(CarWorld, HiddenControlsFeedNothing) {
    Input::feedScreenSize({1280, 720});
    Controls controls = makeControls();
    CarController& car = makeCar({0, 0.7f, 0}, true);
    controls.root->setActive(false);
    Input::feedTouch(1, {1150, 100});
    steps(50);
    EXPECT_LT(std::fabs(car.forwardSpeedKmh()), 0.5f);
    EXPECT_EQ(DrivingControls::touchInput().throttle, 0);
}

TEST_F(CarWorld, ChaseCameraFollowsSwitchesViewsAndStaysAboveGround) {
    CarController& car = makeCar();
    SceneObject& camObj = SceneObject::create("Camera");
    auto& cam = camObj.addComponent<ChaseCamera>();
    cam.target = &car.object();
    steps(2);
    Vec3 c0 = camObj.transform().position();
    Vec3 p = car.transform().position();
    EXPECT_LT(c0.z, p.z - 4); // behind
    EXPECT_GT(c0.y, p.y + 1); // above
    EXPECT_GT(dot(camObj.transform().forward(), car.transform().forward()), 0.8f);

    for (int view = 1; view <= ChaseCamera::kViewCount; ++view) {
        Input::feedKey(Key::C, true);
        steps(1);
        Input::feedKey(Key::C, false);
        steps(120);
        EXPECT_EQ(cam.view, view % ChaseCamera::kViewCount);
        EXPECT_GT(camObj.transform().position().y, 0.4f);
    }
    // A wall right behind the car: the camera comes in front of it.
    SceneObject& wall = SceneObject::create("Wall");
    wall.transform().setPosition({0, 1, p.z - 3});
    wall.addComponent<BoxCollider>().size = {20, 6, 0.5f};
    steps(120);
    EXPECT_GT(camObj.transform().position().z, p.z - 3);
}

// Reversing towards a wall lower than the camera's place (the lot's is 1.2 m high): in each view
// the camera stays on the car's side of the wall, where it can see the car, instead of rising
// over the wall to its far side and looking at its back.
TEST_F(CarWorld, ReversingTowardsAWallTheChaseCameraStaysOnTheCarsSide) {
    for (int view = 0; view < 2; ++view) {
        SCOPED_TRACE("view " + std::to_string(view));
        CarController& car = makeCar();
        const float wallFace = car.transform().position().z - 2.1f - 3.0f; // 3 m behind the car
        SceneObject& wall = SceneObject::create("Wall");
        wall.transform().setPosition({0, 0.6f, wallFace - 0.5f});
        wall.addComponent<BoxCollider>().size = {20, 1.2f, 1.0f};
        SceneObject& camObj = SceneObject::create("Camera");
        auto& cam = camObj.addComponent<ChaseCamera>();
        cam.target = &car.object();
        cam.view = view;
        DriveInput back = pedal(0.3f);
        back.reverse = true;
        float worst = 1e9f;
        bool sawCar = true;
        driveUntil(car, back, 6, [&] {
            const Vec3 c = camObj.transform().position();
            worst = std::min(worst, c.z - wallFace);
            const Vec3 focus = car.transform().position();
            RaycastHit hit;
            if (physics->raycast(c, focus - c, distance(c, focus), hit) &&
                hit.collider->attachedRigidBody() != car.body()) {
                sawCar = false;
            }
            return car.transform().position().z - 2.1f < wallFace + 0.3f;
        });
        EXPECT_LT(car.transform().position().z - 2.1f, wallFace + 0.5f) << "reached the wall";
        EXPECT_GT(worst, 0.1f) << "the camera went past the wall's face";
        EXPECT_TRUE(sawCar) << "the wall hid the car from the camera";
        camObj.destroy();
        wall.destroy();
        car.object().destroy();
        wheels.clear();
        steps(1);
    }
}

// A ramp rising behind the car is ground, and a barrier (1.0 m) stands too low to hide the car:
// neither is a wall, and the camera keeps its place over them.
TEST_F(CarWorld, ARampOrABarrierBehindTheCarDoesNotPullTheChaseCameraIn) {
    struct Case {
        const char* what;
        float pitch; // degrees; the box is tilted about its near bottom edge's line
        Vec3 size;
    } cases[] = {{"a ramp rising 30 degrees from 1 m behind the rear bumper", 30, {20, 0.5f, 8}},
                 {"a barrier 1.0 m high 1 m behind the rear bumper", 0, {3, 1.0f, 0.6f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarController& car = makeCar();
        const Vec3 p = car.transform().position();
        // Its top's near edge on the ground 1 m behind the bumper, rising away from the car.
        const float a = c.pitch * 3.14159265f / 180, top = c.pitch == 0 ? c.size.y : 0;
        SceneObject& box = SceneObject::create("Box");
        box.transform().setPosition({0, top + std::sin(a) * c.size.z / 2 - c.size.y / 2 * std::cos(a),
                                     p.z - 3.1f - std::cos(a) * c.size.z / 2 -
                                         c.size.y / 2 * std::sin(a)});
        box.transform().setRotation(Quat::fromEuler({c.pitch, 0, 0}));
        box.addComponent<BoxCollider>().size = c.size;
        SceneObject& camObj = SceneObject::create("Camera");
        camObj.addComponent<ChaseCamera>().target = &car.object();
        steps(30);
        EXPECT_NEAR(camObj.transform().position().z, p.z - 6, 0.2f);
        camObj.destroy();
        box.destroy();
        car.object().destroy();
        wheels.clear();
        steps(1);
    }
}

// Without a target the camera follows the first active "Player"; when that one is switched
// off, untagged or destroyed it goes to the one that is left, and back again.
TEST_F(CarWorld, ChaseCameraWithoutATargetFollowsTheActivePlayer) {
    SceneObject& a = SceneObject::create("A");
    a.transform().setPosition({0, 0, 0});
    a.setTag("Player");
    SceneObject& b = SceneObject::create("B");
    b.transform().setPosition({200, 0, 0});
    b.setTag("Player");
    SceneObject& camObj = SceneObject::create("Camera");
    camObj.addComponent<ChaseCamera>().smoothing = 1000; // snaps to its place
    auto nearX = [&](float x) { return std::fabs(camObj.transform().position().x - x) < 20; };
    steps(2);
    EXPECT_TRUE(nearX(0));
    a.setActive(false);
    steps(2);
    EXPECT_TRUE(nearX(200));
    a.setActive(true);
    b.setTag("Untagged");
    steps(2);
    EXPECT_TRUE(nearX(0));
    b.setTag("Player");
    a.destroy();
    steps(2);
    EXPECT_TRUE(nearX(200));
}

} // namespace

// The player's steering settings: rebound keys drive, the sensitivity scales how far and how
// fast the wheels turn, the tilt dead zone swallows a small lean, and the start view holds.
class SteeringSettings : public CarWorld {
  protected:
    ~SteeringSettings() override {
        Bindings::setTable(Bindings::defaults());
        VehicleSettings::setSteeringSensitivity(1);
        VehicleSettings::setTiltDeadZone(0);
        ChaseCamera::setStartView(-1);
    }
    // The car's steering angle after holding a key or a tilt for n steps, then letting go.
    float angleAfter(CarController& car, int n, const std::function<void(bool)>& hold) {
        hold(true);
        steps(n);
        float a = car.steeringAngle();
        hold(false);
        steps(100);
        return a;
    }
};

TEST_F(SteeringSettings, AReboundKeySteersAndTheOldOneNoLonger) {
    CarController& car = makeCar({0, 0.7f, 0}, true);
    BindingTable t = Bindings::defaults();
    t[static_cast<std::size_t>(Action::SteerRight)].keys = {Key::L, Key::Count};
    Bindings::setTable(t);
    auto key = [](Key k) { return [k](bool down) { Input::feedKey(k, down); }; };
    EXPECT_GT(angleAfter(car, 30, key(Key::L)), 5);
    EXPECT_NEAR(angleAfter(car, 30, key(Key::D)), 0, 0.1f);
    EXPECT_NEAR(angleAfter(car, 30, key(Key::Right)), 0, 0.1f);
    EXPECT_LT(angleAfter(car, 30, key(Key::A)), -5); // the other side kept its keys
}

TEST_F(SteeringSettings, SensitivityScalesKeysAndTilt) {
    Input::feedScreenSize({1280, 720});
    makeControls();
    VehicleSettings::setMobileControlType(MobileControlType::GyroTilt);
    CarController& car = makeCar({0, 0.7f, 0}, true);
    auto right = [](bool down) { Input::feedKey(Key::Right, down); };
    auto tilt = [](bool down) { Input::feedTilt({down ? 0.3f : 0.0f, 0}); };
    struct Reading {
        float keyEarly; // a fifth of a second into a key press
        float tiltHeld; // a steady lean
    };
    auto read = [&](float sensitivity) {
        VehicleSettings::setSteeringSensitivity(sensitivity);
        return Reading{angleAfter(car, 10, right), angleAfter(car, 60, tilt)};
    };
    Reading low = read(0.5f), normal = read(1), high = read(1.5f);
    EXPECT_LT(low.keyEarly, normal.keyEarly * 0.7f);
    EXPECT_NEAR(high.keyEarly, normal.keyEarly, 0.5f); // the wheels' own rate caps the keys
    EXPECT_LT(low.tiltHeld, normal.tiltHeld * 0.6f);
    EXPECT_GT(high.tiltHeld, normal.tiltHeld * 1.3f);
    // Out of range asks are held to the range.
    VehicleSettings::setSteeringSensitivity(7);
    EXPECT_FLOAT_EQ(VehicleSettings::steeringSensitivity(), VehicleSettings::kMaxSensitivity);
}

TEST_F(SteeringSettings, TiltWithinTheDeadZoneSteersNothingAndFullTiltIsStillFullLock) {
    Input::feedScreenSize({1280, 720});
    makeControls();
    VehicleSettings::setMobileControlType(MobileControlType::GyroTilt);
    CarController& car = makeCar({0, 0.7f, 0}, true);
    auto lean = [](float x) { return [x](bool down) { Input::feedTilt({down ? x : 0.0f, 0}); }; };
    VehicleSettings::setTiltDeadZone(0.2f);
    EXPECT_NEAR(angleAfter(car, 60, lean(0.15f)), 0, 0.1f);
    EXPECT_NEAR(angleAfter(car, 60, lean(-0.15f)), 0, 0.1f);
    EXPECT_GT(angleAfter(car, 60, lean(0.4f)), 3);
    EXPECT_NEAR(angleAfter(car, 60, lean(1.0f)), car.currentLock(), 0.5f);
}

TEST_F(SteeringSettings, ChaseCamerasStartInTheChosenViewAndTheCameraBindingCycles) {
    CarController& car = makeCar();
    ChaseCamera::setStartView(2);
    SceneObject& camObj = SceneObject::create("Camera");
    auto& cam = camObj.addComponent<ChaseCamera>();
    cam.target = &car.object();
    steps(2);
    EXPECT_EQ(cam.view, 2);
    BindingTable t = Bindings::defaults();
    t[static_cast<std::size_t>(Action::Camera)].keys = {Key::V, Key::Count};
    Bindings::setTable(t);
    Input::feedKey(Key::C, true);
    steps(1);
    Input::feedKey(Key::C, false);
    steps(1);
    EXPECT_EQ(cam.view, 2); // C is no longer the camera key
    Input::feedKey(Key::V, true);
    steps(1);
    Input::feedKey(Key::V, false);
    steps(1);
    EXPECT_EQ(cam.view, 0);
}
