/*
 * Checks that a coin turns about its vertical axis at its speed in degrees per second, without
 * tilting.
 */
#include "level_objects/coin_rotate.h"

#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;

TEST(CoinRotate, SpinsAboutTheLocalVerticalAtItsSpeed) {
    testsupport::TestWorld world;
    platform::Scene& s = world.loadSceneText(R"({"name":"T","objects":[{"name":"Coin",
        "rotation":[0,10,0],"components":[{"type":"CoinRotate","speed":90}]}]})");
    world.runFor(1.0);
    float yaw = s.findPath("/Coin")->transform().localEulerAngles().y;
    // The authored 10 degrees plus one second at 90; the tolerance allows for a frame's turn more
    // or less.
    EXPECT_NEAR(yaw, 100.0f, 2.0f);
    EXPECT_NEAR(s.findPath("/Coin")->transform().localEulerAngles().x, 0.0f, 1e-2f);
}
