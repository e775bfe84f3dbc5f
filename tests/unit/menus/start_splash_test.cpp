/*
 * Checks that StartSplash replaces the Splash scene with MainMenu after three seconds of scaled
 * game time, and that it waits while the time scale is zero.
 */
#include "menus/start_splash.h"
#include "test_world.h"

#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/time.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(StartSplash, LoadsTheMainMenuAfterThreeSecondsOfGameTime) {
    testsupport::TestWorld world;
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "scenes");
    std::ofstream(dir.path() / "build.json")
        << R"({"scenes": [{"name": "Splash", "file": "scenes/splash.json"},
                          {"name": "MainMenu", "file": "scenes/menu.json"}]})";
    std::ofstream(dir.path() / "scenes" / "splash.json") << R"({"name": "Splash", "objects": []})";
    std::ofstream(dir.path() / "scenes" / "menu.json") << R"({"name": "MainMenu", "objects": []})";
    platform::Resources::setContentRoot(dir.path());
    // MainMenu is loaded by name, so the build list naming both scene files must be read first.
    ASSERT_TRUE(platform::Scenes::loadBuildList(dir.path() / "build.json"));

    world.engine().newScene("Splash");
    platform::SceneObject::create("Splash").addComponent<carpark::StartSplash>();
    // The two runs bracket the limit: 2.9 s is too early, and 2.9 + 0.2 = 3.1 s is past it.
    world.runFor(2.9);
    EXPECT_EQ(platform::Scenes::active().name(), "Splash");
    world.runFor(0.2);
    EXPECT_EQ(platform::Scenes::active().name(), "MainMenu");
}

TEST(StartSplash, WaitsInScaledTime) {
    testsupport::TestWorld world;
    world.engine().newScene("Splash");
    platform::SceneObject::create("Splash").addComponent<carpark::StartSplash>();
    world.stepFrames(1);
    platform::Time::setTimeScale(0);
    world.stepFrames(400); // over 6 s of real frames, no game time
    EXPECT_EQ(platform::Scenes::active().name(), "Splash");
    // The time scale is global, so it is restored for later tests.
    platform::Time::setTimeScale(1);
}

} // namespace
