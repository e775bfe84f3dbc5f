#include "level/gui_script.h"
#include "level/type_out_script.h"

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <set>

using namespace carpark;

namespace {

// A typed text and the panel that drives it, on a bare canvas.
struct Typing : ::testing::Test {
    void SetUp() override {
        platform::Gui::reset();
        s = &world.loadSceneText(R"({"name":"T","objects":[
          {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
            {"name":"Typed","components":[{"type":"UiRect"},{"type":"Text"},
              {"type":"TypeOutScript","FinalText":"Hello World","TypeRate":0.1,
               "RandomCharactor":"_"}]}]},
          {"name":"Panel","components":[{"type":"GUIScript","TOS":"/Canvas/Typed"}]}]})");
        typer = s->findPath("/Canvas/Typed")->getComponent<TypeOutScript>();
        text = s->findPath("/Canvas/Typed")->getComponent<platform::Text>();
        panel = s->findPath("/Panel")->getComponent<GUIScript>();
    }
    void TearDown() override { platform::Input::feedMouseButton(0, false); }
    /// Clicks the panel's button at a point given from the window's top-left.
    void click(float x, float yFromTop) {
        platform::Input::feedMouseMove({x, 720 - yFromTop});
        platform::Input::feedMouseButton(0, true);
        world.stepFrames(1);
        platform::Input::feedMouseButton(0, false);
        world.stepFrames(1);
    }
    testsupport::TestWorld world;
    platform::Scene* s = nullptr;
    TypeOutScript* typer = nullptr;
    platform::Text* text = nullptr;
    GUIScript* panel = nullptr;
};

TEST_F(Typing, RevealsOneCharacterAStepWithTheSpaceBesideTheFifthAndEndsOnTheText) {
    // The panel's slider keeps the total time in 0.1…10 s; take it out of play here.
    panel->setEnabled(false);
    std::set<std::size_t> revealed;
    std::set<std::string> tails;
    for (int frame = 0; frame < 120 && typer->On; ++frame) {
        world.stepFrames(1);
        if (typer->On && !text->text.empty()) {
            revealed.insert(text->text.size() - 1);
            tails.insert(text->text.substr(text->text.size() - 1));
        }
    }
    EXPECT_FALSE(typer->On);
    EXPECT_EQ(text->text, "Hello World");
    // "Hello" and its space come in one step: five characters alone never show.
    EXPECT_TRUE(revealed.count(4));
    EXPECT_FALSE(revealed.count(5));
    EXPECT_TRUE(revealed.count(6));
    EXPECT_GT(tails.size(), 3u) << "the character after the typed part keeps changing";
    for (const std::string& t : tails) {
        EXPECT_GE(t[0], 41);
        EXPECT_LE(static_cast<unsigned char>(t[0]), 127);
    }
}

TEST_F(Typing, TotalTimeSetsTheRateAndResetStartsOver) {
    panel->setEnabled(false);
    typer->TotalTypeTime = 2.0f;
    world.stepFrames(1);
    EXPECT_NEAR(typer->TypeRate, 2.0f / 11.0f, 1e-4f);
    world.runFor(1.0);
    ASSERT_GT(typer->i, 2);
    typer->reset = true;
    world.stepFrames(1);
    EXPECT_EQ(typer->i, 0);
    EXPECT_TRUE(typer->On);
    world.stepFrames(1);
    EXPECT_LE(text->text.size(), 2u) << "typing starts again from the first character";
}

TEST_F(Typing, PanelButtonsToggleTypingAndReset) {
    click(30, 50);
    EXPECT_FALSE(typer->On);
    EXPECT_EQ(panel->OnTxt, "Play");
    click(30, 50);
    EXPECT_TRUE(typer->On);
    EXPECT_EQ(panel->OnTxt, "Stop");
    world.runFor(0.5);
    ASSERT_FALSE(typer->On) << "at the slider's shortest total time the text is typed by now";
    click(30, 80);
    world.stepFrames(1); // the text takes the reset at its next event
    EXPECT_EQ(typer->i, 0);
    EXPECT_EQ(text->text, "") << "stopped, a reset leaves the text empty";
    // The slider holds the total time inside its range, so the rate follows from it.
    EXPECT_GE(typer->TotalTypeTime, 0.1f);
    EXPECT_LE(typer->TotalTypeTime, 10.0f);
}

} // namespace
