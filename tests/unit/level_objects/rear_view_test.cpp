#include "level_objects/rear_view.h"

#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;

namespace {

// A car on a ground, the main camera, the rear camera with its RearView, and a HUD with the
// driving controls and the inset's frame, whose View is a 236 x 137 box at the bottom left.
const std::string kScene = R"({"name":"Rear","objects":[)" + testsupport::carOnGroundJson() + R"(,
  {"name":"MainCamera","position":[0,3,-8],"components":[{"type":"Camera"}]},
  {"name":"RearCamera","components":[{"type":"Camera","enabled":false,"inset":true},
     {"type":"RearView","activeWith":"/HUD/Controls","frame":"/HUD/Frame","view":"/HUD/Frame/View"}]},
  {"name":"HUD","components":[{"type":"Canvas"}],"children":[
     {"name":"Controls"},
     {"name":"Frame","active":false,"components":[{"type":"UiRect","anchorMin":[0,0],"anchorMax":[0,0],
        "pivot":[0,0],"anchoredPosition":[20,294],"sizeDelta":[236,137]}],
      "children":[{"name":"View","components":[{"type":"UiRect","anchorMin":[0,0],"anchorMax":[1,1],
        "sizeDelta":[0,0]}]}]}]}
]})";

class RearViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = &world.loadSceneText(kScene);
        world.stepFrames(60); // the car settles on its wheels
    }
    void TearDown() override { prefs::setSettings(prefs::GameSettings{}); }
    platform::SceneObject& at(std::string_view path) { return *scene->findPath(path); }
    platform::CarController& car() { return *at("/Car").getComponent<platform::CarController>(); }
    platform::Camera& rearCamera() { return *at("/RearCamera").getComponent<platform::Camera>(); }
    bool shown() {
        return at("/HUD/Frame").activeSelf() && rearCamera().enabled() &&
               platform::Camera::mainInset() == &rearCamera();
    }
    /// Holds the brake at rest until the car changes into reverse, then lets go.
    void engageReverse() {
        for (int i = 0; i < 240 && !car().inReverse(); ++i) {
            car().setInput({0, 1, 0, false, false});
            world.stepFrames(1);
        }
        car().setInput({});
        ASSERT_TRUE(car().inReverse());
    }

    testsupport::TestWorld world;
    platform::Scene* scene = nullptr;
};

TEST_F(RearViewTest, ShowsOnlyWhileInReverseBehindTheCarAndInItsFrame) {
    EXPECT_FALSE(shown());
    EXPECT_EQ(platform::Camera::mainInset(), nullptr);
    engageReverse();
    world.stepFrames(1);
    ASSERT_TRUE(shown());
    // The main view stays the main camera's.
    EXPECT_EQ(platform::Camera::main(), at("/MainCamera").getComponent<platform::Camera>());
    // On the car's tail, looking behind it and a little down.
    const platform::Transform& c = at("/Car").transform();
    const platform::Transform& r = at("/RearCamera").transform();
    EXPECT_LT(platform::dot(r.position() - c.position(), c.forward()), -1.9f);
    EXPECT_LT(platform::dot(r.forward(), c.forward()), -0.85f);
    EXPECT_LT(r.forward().y, -0.2f);
    // The picture goes where the frame's View is, as fractions of the canvas.
    const platform::Vec2 canvas = platform::Canvas::size();
    EXPECT_NEAR(rearCamera().insetPosition.x, 20 / canvas.x, 1e-4f);
    EXPECT_NEAR(rearCamera().insetPosition.y, 294 / canvas.y, 1e-4f);
    EXPECT_NEAR(rearCamera().insetSize.x, 236 / canvas.x, 1e-4f);
    EXPECT_NEAR(rearCamera().insetSize.y, 137 / canvas.y, 1e-4f);
    // Into drive again: gone.
    for (int i = 0; i < 240 && car().inReverse(); ++i) {
        car().setInput({1, 0, 0, false, false});
        world.stepFrames(1);
    }
    ASSERT_FALSE(car().inReverse());
    world.stepFrames(1);
    EXPECT_FALSE(shown());
    EXPECT_EQ(platform::Camera::mainInset(), nullptr);
}

TEST_F(RearViewTest, StaysOffWhenSwitchedOffOrBehindAPanel) {
    engageReverse();
    world.stepFrames(1);
    ASSERT_TRUE(shown());
    prefs::GameSettings off = prefs::settings();
    off.parkingSensors = false;
    prefs::setSettings(off);
    world.stepFrames(1);
    EXPECT_FALSE(shown()) << "switched off in the settings";
    prefs::setSettings(prefs::GameSettings{});
    world.stepFrames(1);
    EXPECT_TRUE(shown());
    at("/HUD/Controls").setActive(false);
    world.stepFrames(1);
    EXPECT_FALSE(shown()) << "the driving controls hidden behind a panel";
    EXPECT_FALSE(at("/HUD/Frame").activeSelf());
}

} // namespace
