/*
 * Checks when the UI hides the world completely. Small scenes with a single backdrop are built as
 * text and loaded into a test world, and uiCoversWindow is asked about the scene now loaded. One
 * backdrop covers the window, and each other case changes one property that must stop it. The
 * shipped splash scene is then put to the same question.
 */
#include "app/desktop/ui_renderer.h"

#include "platform/engine.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

namespace {

using carpark::desktop::uiCoversWindow;

// A canvas with one backdrop: its extra components and fields, and its rect's anchors.
std::string scene(const std::string& imageFields, const std::string& extra = "",
                  const std::string& anchors = R"("anchorMin": [0, 0], "anchorMax": [1, 1])",
                  bool active = true) {
    // imageFields come after the default colour, so a case can give "color" again and rely on the
    // later one being used. extra goes on the canvas, the parent, so a CanvasGroup there fades the
    // backdrop from above.
    return R"({"name": "T", "objects": [{"name": "Canvas", "components": [{"type": "Canvas"},
        {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1]})" +
           extra + R"(], "children": [{"name": "Backdrop", "active": )" +
           (active ? "true" : "false") + R"(, "components": [{"type": "UiRect", )" + anchors +
           R"(}, {"type": "Image", "color": [0.1, 0.1, 0.2, 1])" + imageFields + "}]}]}]}";
}

TEST(UiCoversWindow, OnlyAnOpaquePlainFullWindowRectangleHidesTheWorld) {
    struct Case {
        const char* what;
        std::string json;
        bool covers;
    };
    const Case cases[] = {
        {"opaque full-window backdrop", scene(""), true},
        {"see-through colour", scene(R"(, "color": [0.1, 0.1, 0.2, 0.9])"), false},
        {"a sprite may have holes", scene(R"(, "sprite": "circle")"), false},
        {"rounded corners leave the corners", scene(R"(, "cornerRadius": 12)"), false},
        {"partly filled", scene(R"(, "fillAmount": 0.5)"), false},
        {"faded canvas group", scene("", R"(, {"type": "CanvasGroup", "alpha": 0.5})"), false},
        {"smaller than the window", scene("", "", R"("anchorMin": [0.1, 0], "anchorMax": [1, 1])"),
         false},
        {"inactive backdrop", scene("", "", R"("anchorMin": [0, 0], "anchorMax": [1, 1])", false),
         false},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps the backdrop of the case before out of the answer.
        testsupport::TestWorld world;
        world.loadSceneText(c.json);
        EXPECT_EQ(uiCoversWindow(1280, 720), c.covers) << c.what;
        // The rule holds at any window size the canvas stretches to.
        EXPECT_EQ(uiCoversWindow(1920, 1200), c.covers) << c.what << " (1920x1200)";
    }
}

TEST(UiCoversWindow, TheShippedSplashHidesTheWorld) {
    testsupport::TestWorld world;
    ASSERT_TRUE(platform::Scenes::loadBuildList("builds/difficulty.json"));
    // Scene 0 is the first in the build list, so the list has to be loaded before it.
    ASSERT_TRUE(world.engine().loadSceneNow(0));
    EXPECT_TRUE(uiCoversWindow(1280, 720));
}

} // namespace
