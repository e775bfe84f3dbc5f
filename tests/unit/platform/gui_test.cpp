#include "platform/ui.h"

#include "test_world.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Immediate-mode panel like a developer's tuning overlay.
class Panel : public Component {
  public:
    static void describe(TypeBuilder<Panel>&) {}
    int clicks = 0;
    float rate = 1.0f;
    void onGui() override {
        if (Gui::button({20, 40, 100, 25}, on ? "Stop" : "Play")) {
            ++clicks;
            on = !on;
        }
        Gui::label({20, 100, 100, 25}, "Time");
        rate = Gui::horizontalSlider({20, 130, 100, 25}, rate, 0.1f, 10.0f);
    }
    bool on = true;
};

class GuiTest : public ::testing::Test {
  protected:
    GuiTest() {
        Gui::reset();
        world.engine().addSystem<InputSystem>();
        world.engine().addSystem<UiSystem>();
        panel = &SceneObject::create("Panel").addComponent<Panel>();
    }
    // Window pixels from the top-left, as the GUI lays out, into input's bottom-left pixels.
    static Vec2 at(float x, float yFromTop) { return {x, 720 - yFromTop}; }
    void press(Vec2 p) {
        Input::feedMouseMove(p);
        Input::feedMouseButton(0, true);
        world.stepFrames(1);
    }
    void release(Vec2 p) {
        Input::feedMouseMove(p);
        Input::feedMouseButton(0, false);
        world.stepFrames(1);
    }
    testsupport::TestWorld world{false};
    Panel* panel = nullptr;
};

TEST_F(GuiTest, ButtonClicksOnReleaseInsideItsRect) {
    press(at(30, 50));
    EXPECT_EQ(panel->clicks, 0);
    ASSERT_EQ(Gui::commands().size(), 3u);
    EXPECT_EQ(Gui::commands()[0].kind, Gui::Command::Button);
    EXPECT_TRUE(Gui::commands()[0].pressed);
    release(at(40, 55));
    EXPECT_EQ(panel->clicks, 1);
    world.stepFrames(1);
    EXPECT_EQ(panel->clicks, 1) << "one click per release";
    EXPECT_EQ(Gui::commands()[0].text, "Play");

    // Pressed outside and released inside, or the reverse: no click.
    press(at(300, 300));
    release(at(30, 50));
    press(at(30, 50));
    release(at(300, 300));
    EXPECT_EQ(panel->clicks, 1);
}

TEST_F(GuiTest, CommandsAreRecordedOncePerFrame) {
    world.stepFrames(3);
    ASSERT_EQ(Gui::commands().size(), 3u);
    const Gui::Command& label = Gui::commands()[1];
    EXPECT_EQ(label.kind, Gui::Command::Label);
    EXPECT_EQ(label.text, "Time");
    EXPECT_EQ(label.rect, (Rect{20, 100, 100, 25}));
    EXPECT_EQ(Gui::commands()[2].kind, Gui::Command::Slider);
}

TEST_F(GuiTest, SliderFollowsTheHeldPointerAndStaysInRange) {
    panel->rate = 50; // out of range: the slider brings it back
    world.stepFrames(1);
    EXPECT_FLOAT_EQ(panel->rate, 10.0f);

    press(at(20 + 50, 140)); // the middle of the track
    EXPECT_NEAR(panel->rate, 0.1f + 0.5f * 9.9f, 1e-4f);
    Input::feedMouseMove(at(-200, 400)); // dragged far off to the left
    world.stepFrames(1);
    EXPECT_FLOAT_EQ(panel->rate, 0.1f);
    release(at(-200, 400));
    press(at(300, 300)); // a press elsewhere leaves it
    EXPECT_FLOAT_EQ(panel->rate, 0.1f);
}

} // namespace
