// A script of player input, as `carpark --headless --script` runs it, over the shipped menus.
#include "flow_fixture.h"

#include "platform/script.h"

namespace flows {
namespace {

// Parses the whole text before running any of it, so a script with a bad line leaves the engine
// untouched. Either stage reports through `failure`: the first parse error, or "unparsed" if the
// parser gave none, or whatever the run writes there.
bool runScript(platform::Engine& engine, const std::string& text, std::string& failure) {
    platform::Script script;
    std::vector<std::string> errors;
    if (!script.parse(text, "flow.script", errors)) {
        failure = errors.empty() ? "unparsed" : errors.front();
        return false;
    }
    return script.run(engine, failure);
}

TEST_F(DifficultyFlow, AScriptedPlayerPicksHardTwoAndBacksOutOfTheControlPanel) {
    open("Splash");
    std::string failure;
    // The raw string opens with a newline, so `wait 3.2` stands on the text's second line. That
    // wait carries the splash over to MainMenu. The level choice is stored before a control is
    // picked, so CurrentLevel_Hard is still 2 after Back.
    bool ok = runScript(world.engine(), R"(
wait 3.2
expect-scene MainMenu
expect-active /Canvas/WelcomePanel
expect-int TotalCoins 500
press /Canvas/WelcomePanel/Box/OkButton
press /Canvas/MainPanel/PlayButton
expect-text /Canvas/CarPanel/PriceTag/Price Free
press /Canvas/CarPanel/SelectButton
press /Canvas/ModePanel/HardButton
expect-active /Canvas/HardLevelPanel/Page1
expect-inactive /Canvas/HardLevelPanel/Page2
press /Canvas/HardLevelPanel/Page1/Level2
expect-active /Canvas/ControlPanel
expect-int Difficulty 2
expect-int CurrentLevel_Hard 2
press /Canvas/ControlPanel/Box/BackButton
expect-inactive /Canvas/ControlPanel
expect-active /Canvas/HardLevelPanel
expect-int CurrentLevel_Hard 2
press /Canvas/HardLevelPanel/BackButton
expect-active /Canvas/ModePanel
expect-inactive /Canvas/HardLevelPanel
)",
                        failure);
    EXPECT_TRUE(ok) << failure;
}

TEST_F(DifficultyFlow, AFailingScriptLineStopsTheRunWithItsLine) {
    open("MainMenu");
    std::string failure;
    EXPECT_FALSE(runScript(world.engine(), "frames 2\nexpect-active /Canvas/CarPanel\n", failure));
    EXPECT_NE(failure.find("flow.script:2"), std::string::npos) << failure;
}

TEST_F(DifficultyFlow, AScriptSeedsProgressThatTheScreensReadAsTheyStart) {
    open("MainMenu");
    std::string failure;
    // The keys are set before the hard page first shows. Times are in tenths of a second: 80 reads
    // as 8.0 s. Level 3 has no seeded time, so its expected text is left blank.
    bool ok = runScript(world.engine(), R"(
set-int cp.stars.hard.2 2
set-int cp.time.hard.2 80
expect-int cp.stars.hard.2 2
press /Canvas/WelcomePanel/Box/OkButton
press /Canvas/MainPanel/PlayButton
press /Canvas/CarPanel/SelectButton
press /Canvas/ModePanel/HardButton
frames 2
expect-text /Canvas/HardLevelPanel/Page1/Level2/Best BEST 8.0 s
expect-text /Canvas/HardLevelPanel/Page1/Level3/Best
)",
                        failure);
    EXPECT_TRUE(ok) << failure;
    EXPECT_FALSE(runScript(world.engine(), "set-int cp.stars.hard.2 two\n", failure));
    EXPECT_NE(failure.find("set-int takes a key and an integer"), std::string::npos) << failure;
}

} // namespace
} // namespace flows
