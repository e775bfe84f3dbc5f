// The headless runner's script handling: what a bad script file or command does to the exit code;
// how a headless or window run ends on a scene that cannot be loaded.
#include "app/headless.h"
#include "app/window_run.h"

#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ScriptCase {
    const char* text; // null: the script path is a folder
    int expectedCode;
    const char* logged; // a fragment of the logged reason, or null when the run succeeds
};

class HeadlessScriptTest : public ::testing::TestWithParam<ScriptCase> {
  protected:
    testsupport::TestWorld world{false};
    testsupport::TempDir dir;
};

TEST_P(HeadlessScriptTest, ExitCodeTellsHowTheScriptWent) {
    const ScriptCase& c = GetParam();
    carpark::app::Options options;
    options.script = dir.path();
    if (c.text) {
        options.script = dir.path() / "run.txt";
        std::ofstream(options.script) << c.text;
    }
    testsupport::LogRecorder log;
    EXPECT_EQ(carpark::app::runScript(world.engine(), options), c.expectedCode);
    if (c.logged) {
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    } else {
        EXPECT_EQ(log.errorCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, HeadlessScriptTest,
    ::testing::Values(ScriptCase{"frames 2\nwait 0.5\n", 0, nullptr},
                      ScriptCase{nullptr, 2, "the script cannot be read"},
                      ScriptCase{"frames 1\nfly away\n", 2, "run.txt:2: unknown command 'fly'"},
                      ScriptCase{"wait nan\n", 1, "run.txt:1: wait takes a number"},
                      ScriptCase{"wait inf\n", 1, "run.txt:1: wait takes a number"},
                      ScriptCase{"wait -1\n", 1, "wait takes a number"},
                      // 1,000,000 frames at 60 a second, and once more: refused before it runs
                      ScriptCase{"wait 16667\n", 1,
                                 "run.txt:1: wait 16667: longer than the longest wait"},
                      ScriptCase{"frames 1.5\n", 1, "frames takes a count"},
                      ScriptCase{"expect-scene Nowhere\n", 1, "expected Nowhere"}));

// A wait the game's time does not pass in (a pause) used to stop at the frame limit and let the
// script go on as if it had passed.
TEST(HeadlessScript, AWaitWhoseTimeStandsStillFails) {
    testsupport::TestWorld world{false};
    testsupport::TempDir dir;
    carpark::app::Options options;
    options.script = dir.path() / "run.txt";
    std::ofstream(options.script) << "frames 1\nwait 1\n";
    platform::Time::setTimeScale(0);
    testsupport::LogRecorder log;
    EXPECT_EQ(carpark::app::runScript(world.engine(), options), 1);
    EXPECT_TRUE(log.contains("run.txt:2: wait 1: game time stood still")) << "no failure logged";
    platform::Time::setTimeScale(1);
}

// The splash moves on to a damaged main menu after 3 s.
class DamagedMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "scenes");
        std::ofstream(dir.path() / "scenes/splash.json")
            << R"({"name":"Splash","objects":[{"name":"S","components":[{"type":"StartSplash"}]}]})";
        std::ofstream(dir.path() / "scenes/menu.json") << R"({"name":"MainMenu","objects":[)";
        std::ofstream(dir.path() / "list.json") << R"({"scenes":[
        {"name":"Splash","file":"scenes/splash.json"},{"name":"MainMenu","file":"scenes/menu.json"}]})";
        platform::Resources::setContentRoot(dir.path());
        ASSERT_TRUE(platform::Scenes::loadBuildList(dir.path() / "list.json"));
        ASSERT_TRUE(world.engine().loadSceneNow(0));
    }
    void TearDown() override { platform::Resources::setContentRoot(testsupport::contentRoot()); }

    testsupport::TestWorld world;
    testsupport::TempDir dir;
};

TEST_F(DamagedMenu, AHeadlessRunEndsWithItsFileAndAFailure) {
    carpark::app::Options options;
    options.frames = 600;
    testsupport::LogRecorder log;
    EXPECT_EQ(carpark::app::runHeadless(world.engine(), options), 1);
    EXPECT_TRUE(log.contains("the game cannot go on: scenes/menu.json"));
    EXPECT_TRUE(world.engine().quitRequested());
}

// A window run shows the player a box naming the file, then exits 1; a capture run, which
// nobody watches, exits 1 without one; a run that loaded everything shows nothing.
TEST_F(DamagedMenu, AWindowRunNamesTheFileInAMessageBoxAndFails) {
    std::vector<std::string> shown;
    const carpark::app::FailureNotice notice = [&](const std::string& m) { shown.push_back(m); };
    carpark::app::Options options;
    EXPECT_EQ(carpark::app::endWindowRun(world.engine(), options, notice), 0);
    EXPECT_TRUE(shown.empty()) << "a box before anything failed";

    world.engine().runFrames(600);
    ASSERT_FALSE(world.engine().loadFailure().empty()) << "the menu loaded after all";
    EXPECT_EQ(carpark::app::endWindowRun(world.engine(), options, notice), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("The game cannot go on"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("scenes/menu.json"), std::string::npos) << shown[0];
    // The parser's reason is long; the box does not wrap it.
    std::istringstream lines(shown[0]);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), carpark::app::kNoticeWidth) << line;
    }

    options.screenshot = dir.path() / "shot.png";
    EXPECT_EQ(carpark::app::endWindowRun(world.engine(), options, notice), 1);
    EXPECT_EQ(shown.size(), 1u) << "a capture run has nobody to close a box";
}

} // namespace
