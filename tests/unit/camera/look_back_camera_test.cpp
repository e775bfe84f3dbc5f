/*
 * Drives a car through simulated frames and checks that the following camera swings round to the
 * front in reverse when the setting is on, and stays behind when it is off. Each test shifts gear
 * through the pedals, lets time pass, then reads the swing angle and the camera's place along the
 * car's heading. The setting is shared by the whole process, so it is put back after each test.
 */
#include "camera/look_back_camera.h"

#include "platform/scene.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;

namespace {

const std::string kScene =
    R"({"name":"LookBack","objects":[)" + testsupport::carOnGroundJson() + R"(,
  {"name":"MainCamera","position":[0,3,-8],"components":[{"type":"Camera"},
     {"type":"ChaseCamera","target":"/Car","view":1},{"type":"LookBackCamera","turnSpeed":240}]}
]})";

class LookBackCameraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = &world.loadSceneText(kScene);
        // A second of frames lets the car and the camera settle before anything is measured.
        world.stepFrames(60);
    }
    void TearDown() override { prefs::setSettings(prefs::GameSettings{}); }
    platform::SceneObject& at(std::string_view path) { return *scene->findPath(path); }
    platform::CarController& car() { return *at("/Car").getComponent<platform::CarController>(); }
    LookBackCamera& look() { return *at("/MainCamera").getComponent<LookBackCamera>(); }
    /// How far ahead of the car the camera stands, metres along the car's heading.
    float cameraAhead() {
        const platform::Transform& c = at("/Car").transform();
        // Height and sideways offset drop out of the dot product: a camera 8 m behind gives -8.
        return platform::dot(at("/MainCamera").transform().position() - c.position(), c.forward());
    }
    /// Holds one pedal until the car's gear is the one wanted (at most 4 s), then lets go.
    void shiftTo(bool reverse) {
        for (int i = 0; i < 240 && car().inReverse() != reverse; ++i) {
            car().setInput({reverse ? 0.0f : 1.0f, reverse ? 1.0f : 0.0f, 0, false, false});
            world.stepFrames(1);
        }
        car().setInput({});
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_EQ(car().inReverse(), reverse);
    }

    testsupport::TestWorld world;
    platform::Scene* scene = nullptr;
};

TEST_F(LookBackCameraTest, OffByDefaultTheViewStaysBehindWhileReversing) {
    ASSERT_FALSE(prefs::settings().lookBackCamera);
    shiftTo(true);
    world.runFor(1.5);
    EXPECT_EQ(look().swing(), 0);
    EXPECT_LT(cameraAhead(), -5);
}

TEST_F(LookBackCameraTest, SwitchedOnItTurnsToLookBackWhileReversingAndBackAfter) {
    prefs::GameSettings s = prefs::settings();
    s.lookBackCamera = true;
    prefs::setSettings(s);
    world.runFor(0.5);
    EXPECT_EQ(look().swing(), 0) << "in drive the view stays behind";
    shiftTo(true);
    world.runFor(0.25);
    // It turns, not jumps: a quarter second at 240 degrees a second is part of the way.
    EXPECT_GT(look().swing(), 20);
    EXPECT_LT(look().swing(), 180);
    world.runFor(1.5);
    // A half turn at 240 degrees a second takes 0.75 s, so it is over by now. The exact compare
    // also catches an overshoot.
    EXPECT_EQ(look().swing(), 180);
    EXPECT_GT(cameraAhead(), 5) << "ahead of the car, looking back over it";
    shiftTo(false);
    world.runFor(1.5);
    EXPECT_EQ(look().swing(), 0);
    EXPECT_LT(cameraAhead(), -5);
}

} // namespace
