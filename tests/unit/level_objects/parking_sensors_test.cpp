#include "level_objects/parking_sensors.h"

#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace carpark;

namespace {

// A car on a ground, its box 4 m long (bumper faces at z = +2 and -2 of the car), a wall 1.0 m
// ahead of its front bumper, a post 0.5 m behind its rear bumper, a trigger zone (a gate's) in
// front of the wall, and a tow bar of the car's own sticking out behind it. The HUD rows and
// bars and the driving controls the sensors follow.
const std::string kScene = R"({"name":"Sensors","objects":[)" + testsupport::carOnGroundJson(R"(,
     {"name":"TowBar","position":[0,-0.1,-2.1],"components":[{"type":"BoxCollider","size":[0.2,0.2,0.2]}]})") +
                           R"(,
  {"name":"Wall","position":[0,1,3.25],"components":[{"type":"BoxCollider","size":[6,2,0.5]}]},
  {"name":"Gate","position":[0,1,2.5],"components":[{"type":"BoxCollider","size":[6,2,0.4],"isTrigger":true}]},
  {"name":"Post","position":[0,0.6,-2.75],"components":[{"type":"BoxCollider","size":[0.5,1.2,0.5]}]},
  {"name":"HUD","components":[{"type":"ParkingSensors","activeWith":"/HUD/Controls",
     "frontRow":"/HUD/Front","rearRow":"/HUD/Rear","frontBar":"/HUD/Front/Bar","rearBar":"/HUD/Rear/Bar",
     "BeepSFX":"sensor_beep","ToneSFX":"sensor_tone","range":2.0,"steadyBelow":0.35},
     {"type":"AudioSource"}],
   "children":[{"name":"Controls"},
     {"name":"Front","active":false,"children":[{"name":"Bar","components":[{"type":"Image"}]}]},
     {"name":"Rear","active":false,"children":[{"name":"Bar","components":[{"type":"Image"}]}]}]}
]})";

class ParkingSensorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        switchSensors(true);
        audio = std::make_shared<platform::RecordingAudioBackend>();
        platform::Audio::setBackend(audio);
        scene = &world.loadSceneText(kScene);
        world.stepFrames(60); // the car settles on its wheels
        audio->plays.clear();
    }
    void TearDown() override {
        platform::Audio::setBackend(nullptr);
        prefs::setSettings(prefs::GameSettings{});
    }
    static void switchSensors(bool on) {
        prefs::GameSettings s = prefs::settings();
        s.parkingSensors = on;
        prefs::setSettings(s);
    }
    platform::SceneObject& at(std::string_view path) { return *scene->findPath(path); }
    ParkingSensors& sensors() { return *at("/HUD").getComponent<ParkingSensors>(); }
    platform::CarController& car() { return *at("/Car").getComponent<platform::CarController>(); }
    SensorDistances sense(float range = 2.0f) {
        return senseObstacles(*platform::PhysicsSystem::current(), at("/Car").transform(),
                              car().body(), bumpersOf(at("/Car")), range);
    }
    /// Moves an obstacle; physics sees it from the next step.
    void moveObject(std::string_view path, platform::Vec3 position) {
        at(path).transform().setPosition(position);
        world.stepFrames(2); // a frame of 1/60 s may owe no step
    }

    testsupport::TestWorld world;
    platform::Scene* scene = nullptr;
    std::shared_ptr<platform::RecordingAudioBackend> audio;
};

TEST_F(ParkingSensorsTest, BumpersComeFromTheCarsOwnBox) {
    Bumpers b = bumpersOf(at("/Car"));
    EXPECT_FLOAT_EQ(b.halfWidth, 0.9f);
    EXPECT_FLOAT_EQ(b.front, 2.0f);
    EXPECT_FLOAT_EQ(b.rear, -2.0f);
    EXPECT_FLOAT_EQ(b.height, -0.1f); // 0.3 above the box's underside
}

TEST_F(ParkingSensorsTest, MeasuresFromEachBumperIgnoringTriggersTheCarItselfAndTheGround) {
    SensorDistances d = sense();
    // The gate's zone lies between the bumper and the wall, and the tow bar behind the rear
    // bumper: neither is seen. The ground lies under every ray.
    EXPECT_NEAR(d.front, 1.0f, 0.02f);
    EXPECT_NEAR(d.rear, 0.5f, 0.02f);
}

TEST_F(ParkingSensorsTest, ObstaclesBeyondTheRangeOrBesideTheCarAreNotSeen) {
    EXPECT_EQ(sense(0.9f).front, kNoObstacle);
    EXPECT_NEAR(sense(0.9f).rear, 0.5f, 0.02f);
    // Out of every ray's way: beside the car's flank.
    moveObject("/Post", {4, 0.6f, 0});
    EXPECT_EQ(sense().rear, kNoObstacle);
    // Off the car's line behind a rear corner: only the splayed corner ray reaches it.
    moveObject("/Post", {1.3f, 0.6f, -3.0f});
    float rear = sense().rear;
    EXPECT_LT(rear, 2.0f);
    EXPECT_GT(rear, 0.7f);
}

TEST_F(ParkingSensorsTest, TheDistancesTurnWithTheCar) {
    // The same car turned round: the wall is now behind it and the post ahead.
    at("/Car").transform().setRotation(platform::Quat::fromEuler({0, 180, 0}));
    SensorDistances d = sense();
    EXPECT_NEAR(d.front, 0.5f, 0.02f);
    EXPECT_NEAR(d.rear, 1.0f, 0.02f);
}

/// Low things behind the car, the post out of the way: the rear bumper's rays run about 0.5 m
/// over the ground. Each case builds its boxes, may pitch the car, and reads the rear distance.
class LowObstaclesTest : public ParkingSensorsTest {
  protected:
    static constexpr float kCarX = 0.4f;
    void SetUp() override {
        ParkingSensorsTest::SetUp();
        moveObject("/Post", {0, 0.6f, -30});
        // Off the ground's middle line: there the engine's ray cast against this 200 m box
        // reads the ground 3 cm low, which would take the low rays under a 0.1 m kerb stone.
        moveObject("/Car", at("/Car").transform().position() + platform::Vec3{kCarX, 0, 0});
    }
    struct Box {
        platform::Vec3 position, size;
        float pitch = 0; // degrees about x; positive turns the top towards the car
    };
    struct Case {
        const char* what;
        std::vector<Box> boxes;
        float carPitch; // degrees; negative lifts the nose and dips the rear
        float rear;     // expected, or kNoObstacle
    };
    void check(const Case& c) {
        std::vector<platform::SceneObject*> made;
        for (const Box& b : c.boxes) {
            platform::SceneObject& o = platform::SceneObject::create("Box");
            o.transform().setPosition(b.position);
            o.transform().setRotation(platform::Quat::fromEuler({b.pitch, 0, 0}));
            o.addComponent<platform::BoxCollider>().size = b.size;
            made.push_back(&o);
        }
        const platform::Quat level = at("/Car").transform().rotation();
        at("/Car").transform().setRotation(level * platform::Quat::fromEuler({c.carPitch, 0, 0}));
        world.stepFrames(2);
        const float rear = sense().rear;
        if (c.rear == kNoObstacle) {
            EXPECT_EQ(rear, kNoObstacle) << c.what;
        } else {
            EXPECT_NEAR(rear, c.rear, 0.03f) << c.what;
        }
        at("/Car").transform().setRotation(level);
        for (platform::SceneObject* o : made) {
            o->destroy();
        }
        world.stepFrames(2);
    }
    /// The height of the bumper's rays over the lot.
    float rayHeight() {
        return at("/Car").transform().transformPoint({0, bumpersOf(at("/Car")).height, 0}).y;
    }
};

TEST_F(LowObstaclesTest, ARampOrTheGroundHidesNothingAndIsNeverAnObstacle) {
    // Tilted 35 degrees with its top facing the car, the ramp's top crosses the rays' height
    // 0.9 m behind the bumper; it rises from just over the lot to lean on the wall.
    const float a = 35 * 3.14159265f / 180, half = 0.3f;
    const Case cases[] = {
        {"a wall 1.6 m behind, beyond a ramp whose top the rays meet at 0.9 m",
         {{{0, rayHeight() - half * std::cos(a), -2.9f - half * std::sin(a)}, {6, 2 * half, 1.6f}, 35},
          {{0, 1, -3.85f}, {6, 2, 0.5f}}},
         0, 1.6f},
        {"the lot under a car pitched nose up, its rear rays dipping into it", {}, -12,
         kNoObstacle},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST_F(LowObstaclesTest, KerbsAndBlocksBelowTheBumpersRaysAreHeardButNotStonesCarsRollOver) {
    const Case cases[] = {
        {"a kerb 0.15 m high 0.8 m behind", {{{0, 0.075f, -2.95f}, {6, 0.15f, 0.3f}}}, 0, 0.8f},
        // Only the low row's splayed corner ray reaches it, 0.9 m out along that ray.
        {"a block 0.2 m high off the line behind a corner",
         {{{kCarX + 1.15f, 0.1f, -3.0f}, {0.3f, 0.2f, 0.3f}}}, 0, 0.9f},
        {"a kerb stone 0.1 m high, which cars roll over", {{{0, 0.05f, -2.95f}, {6, 0.1f, 0.3f}}},
         0, kNoObstacle},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(ParkingSensorBeep, QuickensAsTheObstacleNearsAndHoldsATheClosest) {
    const float range = 2.0f, steady = 0.35f;
    struct Case {
        float distance;
        float interval; // negative: silent, 0: steady tone
    } cases[] = {
        {kNoObstacle, -1}, {3.0f, -1}, {2.0f, -1}, {1.999f, 0.7f}, {1.175f, 0.41f},
        {0.36f, 0.12f},    {0.35f, 0}, {0.1f, 0},  {0.0f, 0},
    };
    float previous = 1e9f;
    for (const Case& c : cases) {
        float got = beepInterval(c.distance, range, steady);
        EXPECT_NEAR(got, c.interval, 0.005f) << c.distance;
        if (got > 0) {
            EXPECT_LT(got, previous) << "nearer must beep faster, at " << c.distance;
            previous = got;
        }
    }
}

TEST(ParkingSensorBar, FillsAndTurnsFromGreenToRedAsItNears) {
    EXPECT_EQ(sensorCloseness(kNoObstacle, 2), 0);
    EXPECT_EQ(sensorCloseness(2.5f, 2), 0);
    EXPECT_FLOAT_EQ(sensorCloseness(1.5f, 2), 0.25f);
    EXPECT_FLOAT_EQ(sensorCloseness(0, 2), 1);
    platform::Color far = sensorColor(0), mid = sensorColor(0.5f), near = sensorColor(1);
    EXPECT_GT(far.g, far.r); // green
    EXPECT_GT(mid.r, 0.9f);  // yellow: red and green both up
    EXPECT_GT(mid.g, 0.7f);
    EXPECT_GT(near.r, near.g * 3); // red
}

TEST_F(ParkingSensorsTest, ShowsTheRowsOfTheEndsInRangeWithTheirBars) {
    world.stepFrames(1);
    ASSERT_TRUE(sensors().isWorking());
    EXPECT_TRUE(at("/HUD/Front").activeSelf());
    EXPECT_TRUE(at("/HUD/Rear").activeSelf());
    auto* rear = at("/HUD/Rear/Bar").getComponent<platform::Image>();
    auto* front = at("/HUD/Front/Bar").getComponent<platform::Image>();
    EXPECT_NEAR(rear->fillAmount(), 0.75f, 0.02f);
    EXPECT_NEAR(front->fillAmount(), 0.5f, 0.02f);
    EXPECT_GT(rear->color.r, rear->color.g); // the nearer end is redder
    // The wall taken away: the front row goes.
    moveObject("/Wall", {0, 1, 40});
    world.stepFrames(2);
    EXPECT_FALSE(at("/HUD/Front").activeSelf());
    EXPECT_TRUE(at("/HUD/Rear").activeSelf());
}

TEST_F(ParkingSensorsTest, BeepsFasterNearerAndHoldsASteadyToneAtTheClosest) {
    // 1.0 m ahead (the post moved away): a beep every 0.41 s or so.
    moveObject("/Post", {0, 0.6f, -30});
    world.runFor(2.0);
    int far = audio->count("sensor_beep");
    EXPECT_GE(far, 3);
    EXPECT_LE(far, 6);
    // The post back 0.5 m behind: faster.
    moveObject("/Post", {0, 0.6f, -2.75f});
    audio->plays.clear();
    world.runFor(2.0);
    int near = audio->count("sensor_beep");
    EXPECT_GT(near, far);
    EXPECT_TRUE(audio->voices.empty());
    // Within the steady distance: one looping tone, started once, and no more beeps.
    moveObject("/Post", {0, 0.6f, -2.5f});
    ASSERT_EQ(audio->voices.size(), 1u);
    EXPECT_EQ(audio->voices.begin()->second, "sensor_tone");
    ASSERT_FALSE(audio->plays.empty());
    EXPECT_TRUE(audio->plays.back().loop);
    audio->plays.clear();
    world.runFor(1.0);
    EXPECT_TRUE(audio->plays.empty());
    EXPECT_EQ(audio->voices.size(), 1u);
    // Away again: the tone stops.
    moveObject("/Post", {0, 0.6f, -30});
    moveObject("/Wall", {0, 1, 40});
    world.stepFrames(2);
    EXPECT_TRUE(audio->voices.empty());
}

TEST_F(ParkingSensorsTest, RestOnTheSwitchBehindPanelsAndAtSpeed) {
    moveObject("/Post", {0, 0.6f, -2.5f}); // the steady tone
    world.stepFrames(2);
    ASSERT_EQ(audio->voices.size(), 1u);
    struct Case {
        const char* what;
        bool switchOn;
        bool controlsShown;
    } cases[] = {{"switched off in the settings", false, true},
                 {"the driving controls hidden behind a panel", true, false}};
    for (const Case& c : cases) {
        switchSensors(c.switchOn);
        at("/HUD/Controls").setActive(c.controlsShown);
        audio->plays.clear();
        world.runFor(1.0);
        EXPECT_FALSE(sensors().isWorking()) << c.what;
        EXPECT_TRUE(audio->voices.empty()) << c.what;
        EXPECT_TRUE(audio->plays.empty()) << c.what;
        EXPECT_FALSE(at("/HUD/Front").activeSelf()) << c.what;
        EXPECT_FALSE(at("/HUD/Rear").activeSelf()) << c.what;
        switchSensors(true);
        at("/HUD/Controls").setActive(true);
        world.stepFrames(2);
        EXPECT_TRUE(sensors().isWorking()) << c.what;
    }
    // Driving forwards fast: resting, as a real car's sensors do.
    at("/Wall").transform().setPosition({0, 1, 400});
    at("/Car").getComponent<platform::RigidBody>()->setVelocity(at("/Car").transform().forward() *
                                                                8.0f); // 29 km/h
    world.stepFrames(1);
    EXPECT_FALSE(sensors().isWorking());
}

} // namespace
