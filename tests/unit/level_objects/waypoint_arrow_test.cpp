/*
 * Checks how the guide arrow picks the active level, from the stored "Level" text or from the
 * settings file in testing mode, and how it turns towards that level's first child. A test writes
 * its settings and stored level first, then calls start(), which loads the scene and runs one
 * frame. The settings instance and the content root are shared by the whole process, so the
 * fixture replaces them in SetUp and puts them back in TearDown.
 */
#include "level_objects/waypoint_arrow.h"

#include "platform/pref_store.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "prefs/settings.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace carpark;

namespace {

// Four career levels; the target of level n (child 0) sits due east, north, west, south.
const char* kScene = R"({"name":"T","objects":[
  {"name":"Guide","components":[{"type":"WaypointArrow","rotateSpeed":50,"show":false}]},
  {"name":"WaypointArrow","position":[0,1,0]},
  {"name":"Levels","children":[
    {"name":"L1","children":[{"name":"East","position":[10,0,0]}]},
    {"name":"L2","children":[{"name":"North","position":[0,0,10]}]},
    {"name":"L3","children":[{"name":"West","position":[-10,6,0]}]},
    {"name":"L4","children":[{"name":"South","position":[0,-3,-10]}]}]}]})";

class WaypointArrowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder has to exist before writeSettings opens a file in it, since an ofstream
        // creates no directories.
        std::filesystem::create_directories(content.path() / "Resources");
        platform::Resources::setContentRoot(content.path());
        writeSettings(false, 0);
    }
    void TearDown() override {
        Settings::unloadInstance();
        platform::Resources::setContentRoot(testsupport::contentRoot());
    }
    void writeSettings(bool testing, int levelToLoad) {
        std::ofstream(content.path() / "Resources/Settings.json")
            << R"({"TestingMode":)" << (testing ? "true" : "false") << R"(,"LevelToLoad":)"
            << levelToLoad << R"(,"LevelsTime":[60,60,60,60,60,60,60,60,60,60,60,60,60,60]})";
        // Drops the loaded instance, so that the next use reads the file just written and not the
        // earlier values.
        Settings::unloadInstance();
    }
    // Call this after the settings and the stored level are written, because the level is already
    // chosen when it returns. Each call loads the scene afresh and points s at the new one.
    WaypointArrow& start() {
        s = &world.loadSceneText(kScene);
        world.stepFrames(1);
        return *s->findPath("/Guide")->getComponent<WaypointArrow>();
    }
    float arrowYaw() { return s->findPath("/WaypointArrow")->transform().eulerAngles().y; }

    testsupport::TestWorld world;
    testsupport::TempDir content;
    platform::Scene* s = nullptr;
};

TEST_F(WaypointArrowTest, PointsAtTheStoredLevelsTargetInTheHorizontalPlane) {
    // Stored levels count from 1 and activeLevel() from 0, so "3" gives index 2, named L3.
    platform::PrefStore::setString("Level", "3");
    WaypointArrow& a = start();
    EXPECT_EQ(a.Levels.size(), 4u);
    EXPECT_EQ(a.activeLevel(), 2);
    EXPECT_EQ(a.Level_Name, "L3");
    world.runFor(5.0);
    EXPECT_EQ(a.Target, "West");
    // West lies at height 6 and the arrow at 1, so zero pitch and roll show that the height
    // difference is ignored. The direction (-10, 0) in x and z is a yaw of -90°, read back as
    // 270°.
    platform::Vec3 e = s->findPath("/WaypointArrow")->transform().eulerAngles();
    EXPECT_NEAR(e.x, 0.0f, 1e-3f);
    EXPECT_NEAR(e.z, 0.0f, 1e-3f);
    EXPECT_NEAR(arrowYaw(), 270.0f, 0.5f);
}

TEST_F(WaypointArrowTest, EasesTowardsTheTarget) {
    platform::PrefStore::setString("Level", "1");
    start();
    // Creation resets rotateSpeed to 2 per second, so one frame turns only a little of 90°.
    float first = arrowYaw();
    // With frames of 1/60 s, for example, 2 per second covers about 1/30 of the 90°, or 3°, well
    // inside these bounds.
    EXPECT_GT(first, 0.1f);
    EXPECT_LT(first, 10.0f);
    world.runFor(5.0);
    EXPECT_NEAR(arrowYaw(), 90.0f, 0.5f);
}

TEST_F(WaypointArrowTest, TestingModeUsesTheConfiguredLevel) {
    // The configured level 4 must win over the stored "1", giving index 3.
    writeSettings(true, 4);
    platform::PrefStore::setString("Level", "1");
    WaypointArrow& a = start();
    EXPECT_EQ(a.activeLevel(), 3);
    EXPECT_EQ(a.Level_Name, "L4");
    world.stepFrames(1);
    EXPECT_EQ(a.Target, "South");
}

TEST_F(WaypointArrowTest, AMissingLevelKeyMeansLevelOne) {
    WaypointArrow& a = start();
    EXPECT_EQ(a.activeLevel(), 0);
    EXPECT_EQ(a.Level_Name, "L1");
}

TEST_F(WaypointArrowTest, HiddenArrowIsDeactivatedEveryFrame) {
    WaypointArrow& a = start();
    // The scene's "show": false is overridden at creation.
    EXPECT_TRUE(a.show);
    EXPECT_TRUE(s->findPath("/WaypointArrow")->activeSelf());
    a.show = false;
    world.stepFrames(1);
    EXPECT_FALSE(s->findPath("/WaypointArrow")->activeSelf());
    // Switching the arrow on by hand shows that hiding is repeated each frame and not done just
    // once when show changes.
    s->findPath("/WaypointArrow")->setActive(true);
    world.stepFrames(1);
    EXPECT_FALSE(s->findPath("/WaypointArrow")->activeSelf());
}

TEST_F(WaypointArrowTest, ALevelOutsideTheListPointsNowhere) {
    // With four levels, "9" is past the end, "0" would be index -1, and "abc" is no number. All
    // three must leave the names empty and the arrow at its initial yaw.
    for (const char* stored : {"9", "0", "abc"}) {
        SCOPED_TRACE(stored);
        platform::PrefStore::setString("Level", stored);
        WaypointArrow& a = start();
        world.stepFrames(3);
        EXPECT_EQ(a.Target, "");
        EXPECT_EQ(a.Level_Name, "");
        EXPECT_NEAR(arrowYaw(), 0.0f, 1e-3f);
    }
}

} // namespace
