/*
 * Drives the UI mostly through fed input: a test builds canvases and elements in a fresh world,
 * feeds mouse, touch, key or gamepad states into Input, steps frames so that the engine's systems
 * take them in, and looks at what was called. Button listeners and binding handlers write to one
 * global log, which the fixture empties before each test, so comparing it checks both who was
 * called and in what order. Other tests ask for layout, draw order, hit tests, scripts or scene
 * loading directly, without a pointer.
 */
#include "platform/ads.h"
#include "platform/ads_simulated.h"
#include "platform/ui.h"

#include "platform/save_notice.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "platform/script.h"
#include "platform/tween.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Entries start with "click:", "binding:" or "listener:" to tell their sources apart. The log is
// global so that the static button() and the probe component can write to it without a fixture at
// hand.
std::vector<std::string> g_calls;
// The listeners the fixture's buttons hold for the whole test.
std::vector<Connection> g_wiring;

// A handler target for scene bindings.
class ClickProbe : public Component {
  public:
    // The strings are the names a Binding or a scene file uses to find these methods; a handler
    // left out here could not be named there.
    static void describe(TypeBuilder<ClickProbe>& t) {
        t.handler("Hit", &ClickProbe::Hit).handler("HitWith", &ClickProbe::HitWith);
    }
    void Hit() {
        // Reads the selection at the moment of the call, which is how a test sees that it was set
        // before the bindings ran. "none" stands for no selection.
        SceneObject* sel = UiSystem::current()->selectedObject();
        g_calls.push_back("binding:" + (sel ? sel->name() : std::string("none")));
    }
    void HitWith(int n) { g_calls.push_back("binding:" + std::to_string(n)); }
};

// A UI element or a scene component that records the pointer events it hears.
class PointerProbe : public Component, public PointerHandler {
  public:
    // There is nothing to describe: the tests add this probe from code and read its events
    // directly.
    static void describe(TypeBuilder<PointerProbe>&) {}
    std::vector<PointerEvent> events;
    void onPointerDown(const PointerEvent& e) override { events.push_back(e); }
    void onDrag(const PointerEvent& e) override { events.push_back(e); }
    void onPointerUp(const PointerEvent& e) override { events.push_back(e); }
};

// The members are public because the build functions in OnlyTheTopmostButtonGetsAPress reach
// canvas() through a UiTest reference, which protected access would not allow from the test
// classes derived from this one.
class UiTest : public ::testing::Test {
  public:
    UiTest() {
        registerUiTypes();
        // Registration by name lets the scene text in SceneFieldsLoadAndBadValuesAreReported ask
        // for a "ClickProbe" component.
        TypeRegistry::registerComponent<ClickProbe>("ClickProbe");
        world.engine().addSystem<InputSystem>();
        ui = &world.engine().addSystem<UiSystem>();
        g_calls.clear();
        // Connections left by the previous test belong to buttons of a world that is gone, so each
        // test starts with none.
        g_wiring.clear();
    }

    SceneObject& canvas(const std::string& name, int sortOrder = 0) {
        SceneObject& c = SceneObject::create(name);
        c.addComponent<Canvas>().sortOrder = sortOrder;
        return c;
    }
    // An element placed by its bottom-left corner in reference pixels.
    static SceneObject& element(SceneObject& parent, const std::string& name, Rect r) {
        SceneObject& o = SceneObject::create(name, &parent);
        auto& rect = o.addComponent<UiRect>();
        // With both anchors and the pivot at the bottom-left corner, the position is a plain
        // offset from the parent's corner and sizeDelta is the size itself. A child at (50, 50) in
        // a parent at (100, 100) therefore starts at (150, 150).
        rect.anchorMin = rect.anchorMax = {0, 0};
        rect.pivot = {0, 0};
        rect.anchoredPosition = {r.x, r.y};
        rect.sizeDelta = {r.width, r.height};
        return o;
    }
    static Button& button(SceneObject& parent, const std::string& name, Rect r) {
        SceneObject& o = element(parent, name, r);
        o.addComponent<Image>();
        auto& b = o.addComponent<Button>();
        // The name is captured by value, since the listener runs long after this call has
        // returned. The Connection goes into g_wiring because only the button is returned, and the
        // caller would have no way to keep it.
        g_wiring.push_back(b.addListener([name] { g_calls.push_back("click:" + name); }));
        return b;
    }
    void pointerDown(Vec2 p) {
        // The position is fed before the button state, so the press happens at p and not where the
        // pointer was last. One frame is then stepped for the systems to see it.
        Input::feedMouseMove(p);
        Input::feedMouseButton(0, true);
        world.stepFrames(1);
    }
    void pointerUp(Vec2 p) {
        Input::feedMouseMove(p);
        Input::feedMouseButton(0, false);
        world.stepFrames(1);
    }
    void clickAt(Vec2 p) {
        // Press and release take a frame each, so the UI sees the button held once before it is
        // let go.
        pointerDown(p);
        pointerUp(p);
    }

    testsupport::TestWorld world{false};
    UiSystem* ui = nullptr;
};

TEST_F(UiTest, LayoutFollowsAnchorsAndPivotAtTwoWindowSizes) {
    SceneObject& c = canvas("Canvas");
    SceneObject& corner = SceneObject::create("Corner", &c);
    auto& cr = corner.addComponent<UiRect>();
    // The rect hangs from the canvas's top-right corner: 1280 - 10 - 200 = 1070 and 720 - 10 - 100
    // = 610 give its bottom-left corner at the first window size.
    cr.anchorMin = cr.anchorMax = {1, 1};
    cr.pivot = {1, 1};
    cr.anchoredPosition = {-10, -10};
    cr.sizeDelta = {200, 100};
    SceneObject& inset = SceneObject::create("Inset", &c);
    auto& ir = inset.addComponent<UiRect>();
    ir.anchorMin = {0, 0};
    ir.anchorMax = {1, 1};
    // With anchors stretched over the whole parent, sizeDelta is added to the parent's size: 1280
    // - 20 by 720 - 40. The difference is split evenly between the sides, which puts the corner at
    // (10, 20).
    ir.sizeDelta = {-20, -40};
    SceneObject& centred = SceneObject::create("Centred", &inset);
    auto& nr = centred.addComponent<UiRect>();
    nr.sizeDelta = {100, 50};
    // The anchors stay at their defaults, which centre the element. The middle of the inset is
    // (640, 360); 25 up and half of 100 by 50 back gives (590, 360).
    nr.anchoredPosition = {0, 25};

    struct Case {
        Vec2 window;
        Rect corner, inset, centred;
        float scale;
    };
    const Case cases[] = {
        // 16:9 at half size: the canvas stays 1280 x 720 reference pixels.
        {{640, 360}, {1070, 610, 200, 100}, {10, 20, 1260, 680}, {590, 360, 100, 50}, 0.5f},
        // A wider window widens the canvas (height matched): 720 * 2.5 = 1800.
        {{2700, 1080}, {1590, 610, 200, 100}, {10, 20, 1780, 680}, {850, 360, 100, 50}, 1.5f},
    };
    for (const Case& k : cases) {
        Input::feedScreenSize(k.window);
        // The frame is begun on Input directly, without stepping the world, and the rects are then
        // asked for at the new size.
        Input::beginFrame();
        EXPECT_EQ(cr.canvasRect(), k.corner) << k.window.x;
        EXPECT_EQ(ir.canvasRect(), k.inset) << k.window.x;
        EXPECT_EQ(nr.canvasRect(), k.centred) << k.window.x;
        Rect w = cr.windowRect();
        // The window rect is the canvas rect times the scale: 1070 * 0.5 = 535 in the small
        // window, 1590 * 1.5 = 2385 in the wide one.
        EXPECT_FLOAT_EQ(w.x, k.corner.x * k.scale);
        EXPECT_FLOAT_EQ(w.height, 100 * k.scale);
        // An element without a rect of its own fills its parent.
        EXPECT_EQ(UiRect::canvasRectOf(SceneObject::create("Fill", &inset)), k.inset);
    }
}

TEST_F(UiTest, ClickSetsSelectedObjectBeforeBindingsThenListeners) {
    SceneObject& c = canvas("Canvas");
    Button& b = button(c, "Level3", {100, 100, 200, 80});
    SceneObject& target = SceneObject::create("Target");
    target.addComponent<ClickProbe>();
    Binding bind;
    bind.target = &target;
    bind.handler = "Hit";
    // The list keeps a copy, so the same Binding can be changed and added again below with another
    // handler and an argument.
    b.onClick.push_back(bind);
    bind.handler = "HitWith";
    bind.argument = 7;
    b.onClick.push_back(bind);
    // This listener is added after the one from button(), so it must also be called after it. The
    // Connection is held in a local for as long as the test needs the listener.
    Connection probe =
        b.addListener([this] { g_calls.push_back("listener:" + ui->selectedObject()->name()); });

    pointerDown({150, 150});
    EXPECT_TRUE(b.isPressed());
    EXPECT_TRUE(g_calls.empty()) << "a press alone is no click";
    // The release is 10 pixels away from the press but still on the button, which is enough for a
    // click.
    pointerUp({160, 140});
    EXPECT_FALSE(b.isPressed());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"binding:Level3", "binding:7", "click:Level3",
                                                 "listener:Level3"}));
    EXPECT_EQ(ui->selectedObject(), &b.object());
}

TEST_F(UiTest, ButtonsThatCannotBeClickedIgnorePresses) {
    struct Case {
        const char* name;
        // Plain function pointers do here, since the lambdas capture nothing; each one takes away
        // a single condition that the button needs.
        void (*spoil)(Button&, SceneObject& panel);
    };
    const Case cases[] = {
        {"not interactable", [](Button& b, SceneObject&) { b.interactable = false; }},
        {"button disabled", [](Button& b, SceneObject&) { b.setEnabled(false); }},
        {"object inactive", [](Button& b, SceneObject&) { b.object().setActive(false); }},
        {"parent inactive", [](Button&, SceneObject& p) { p.setActive(false); }},
        {"group not interactable",
         [](Button&, SceneObject& p) { p.addComponent<CanvasGroup>().interactable = false; }},
        {"outer of nested groups not interactable",
         [](Button& b, SceneObject& p) {
             p.addComponent<CanvasGroup>().interactable = false;
             // The inner group is left at its defaults; it must not give back what the outer group
             // refuses.
             b.object().addComponent<CanvasGroup>();
         }},
    };
    for (const Case& k : cases) {
        // A new scene per row keeps the buttons of earlier rows from taking or blocking this row's
        // click.
        world.engine().newScene(k.name);
        g_calls.clear();
        SceneObject& c = canvas("Canvas");
        SceneObject& panel = element(c, "Panel", {0, 0, 1280, 720});
        Button& b = button(panel, "B", {100, 100, 100, 100});
        k.spoil(b, panel);
        EXPECT_FALSE(b.isClickable()) << k.name;
        clickAt({150, 150});
        EXPECT_TRUE(g_calls.empty()) << k.name;
        // Calling click() from code obeys the same conditions as a pointer: it returns false and
        // runs no listener.
        EXPECT_FALSE(b.click()) << k.name;
        EXPECT_TRUE(g_calls.empty()) << k.name;
    }
}

TEST_F(UiTest, DisabledGroupDoesNotBlockClicks) {
    SceneObject& c = canvas("Canvas");
    SceneObject& panel = element(c, "Panel", {0, 0, 1280, 720});
    auto& g = panel.addComponent<CanvasGroup>();
    g.interactable = false;
    g.blocksRaycasts = false;
    // Either flag alone would keep the click from B while the group is enabled, so a click that
    // arrives shows that a disabled group has neither effect.
    g.setEnabled(false);
    button(panel, "B", {100, 100, 100, 100});
    clickAt({150, 150});
    EXPECT_EQ(g_calls, std::vector<std::string>{"click:B"});
}

TEST_F(UiTest, OnlyTheTopmostButtonGetsAPress) {
    struct Case {
        const char* name;
        // A build function gets the fixture as an argument because it captures nothing; button()
        // and element() are static and can be called without it.
        void (*build)(UiTest&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"later sibling on top",
         [](UiTest& t) {
             SceneObject& c = t.canvas("Canvas");
             button(c, "Under", {100, 100, 200, 200});
             // Every row is clicked at (200, 200). Here Under spans 100 to 300 and Over 150 to 350
             // on both axes, so both contain the point and only their order decides.
             button(c, "Over", {150, 150, 200, 200});
         },
         {"click:Over"}},
        {"child on top of its parent",
         [](UiTest& t) {
             SceneObject& c = t.canvas("Canvas");
             Button& parent = button(c, "Parent", {100, 100, 300, 300});
             // The child's offset counts from its parent's corner, so it spans 150 to 250 and
             // contains the click as well.
             button(parent.object(), "Child", {50, 50, 100, 100});
         },
         {"click:Child"}},
        {"later canvas on top",
         [](UiTest& t) {
             button(t.canvas("First"), "Under", {100, 100, 200, 200});
             button(t.canvas("Second"), "Over", {100, 100, 200, 200});
         },
         {"click:Over"}},
        {"sort order beats hierarchy order",
         [](UiTest& t) {
             // Over comes first in the hierarchy and would lose on equal orders, as the row above
             // shows; its order of 5 against 0 puts it on top.
             button(t.canvas("First", 5), "Over", {100, 100, 200, 200});
             button(t.canvas("Second"), "Under", {100, 100, 200, 200});
         },
         {"click:Over"}},
        {"group that lets presses through",
         [](UiTest& t) {
             SceneObject& c = t.canvas("Canvas");
             button(c, "Under", {100, 100, 200, 200});
             SceneObject& overlay = element(c, "Overlay", {0, 0, 1280, 720});
             // The flag reaches down to the buttons below the group: Over is on top and could be
             // clicked, yet the press passes it by.
             overlay.addComponent<CanvasGroup>().blocksRaycasts = false;
             button(overlay, "Over", {100, 100, 200, 200});
         },
         {"click:Under"}},
        {"an image on top blocks",
         [](UiTest& t) {
             SceneObject& c = t.canvas("Canvas");
             button(c, "Under", {100, 100, 200, 200});
             element(c, "Shade", {0, 0, 1280, 720}).addComponent<Image>();
         },
         {}},
        {"a label on top does not block; a disabled image does not either",
         [](UiTest& t) {
             SceneObject& c = t.canvas("Canvas");
             button(c, "Under", {100, 100, 200, 200});
             element(c, "Label", {0, 0, 1280, 720}).addComponent<Text>().text = "Hello";
             element(c, "Off", {0, 0, 1280, 720}).addComponent<Image>().setEnabled(false);
         },
         {"click:Under"}},
        {"a non-interactable button on top still blocks",
         [](UiTest& t) {
             SceneObject& c = t.canvas("Canvas");
             button(c, "Under", {100, 100, 200, 200});
             // What can be hit and what can be clicked are separate questions: the press ends at
             // Over, which refuses it, and is not handed on to Under.
             button(c, "Over", {100, 100, 200, 200}).interactable = false;
         },
         {}},
        {"a nested canvas of a higher order is over its parent's later children",
         [](UiTest& t) {
             SceneObject& hud = t.canvas("HUD", 1);
             SceneObject& tutorial = element(hud, "Tutorial", {0, 0, 1280, 720});
             // The nested canvas is ordered by its own 5 and not within HUD's 1, so its button
             // wins although Under is a later sibling.
             tutorial.addComponent<Canvas>().sortOrder = 5;
             button(tutorial, "Over", {100, 100, 200, 200});
             button(hud, "Under", {100, 100, 200, 200});
         },
         {"click:Over"}},
        {"a nested canvas of a higher order is over a root canvas above its parent",
         [](UiTest& t) {
             SceneObject& low = t.canvas("Low", 0);
             SceneObject& inner = element(low, "Inner", {0, 0, 1280, 720});
             // Orders are compared across the whole scene: 9 beats High's 5 even though the parent
             // canvas, Low, has only 0.
             inner.addComponent<Canvas>().sortOrder = 9;
             button(inner, "Over", {100, 100, 200, 200});
             button(t.canvas("High", 5), "Under", {100, 100, 200, 200});
         },
         {"click:Over"}},
        {"a nested canvas of a lower order is under its parent",
         [](UiTest& t) {
             SceneObject& hud = t.canvas("HUD", 5);
             button(hud, "Over", {100, 100, 200, 200});
             SceneObject& inner = element(hud, "Inner", {0, 0, 1280, 720});
             // The same rule works downwards: with 0 against HUD's 5 the inner canvas goes under,
             // although a child would otherwise be on top of its parent.
             inner.addComponent<Canvas>().sortOrder = 0;
             button(inner, "Under", {100, 100, 200, 200});
         },
         {"click:Over"}},
        {"a group above a nested canvas lets its presses through",
         [](UiTest& t) {
             SceneObject& c = t.canvas("Canvas");
             button(c, "Under", {100, 100, 200, 200});
             SceneObject& overlay = element(c, "Overlay", {0, 0, 1280, 720});
             // A sort order lifts the inner canvas out of the drawing order only. The group above
             // it in the hierarchy still applies, so Over is skipped despite its order of 3.
             overlay.addComponent<CanvasGroup>().blocksRaycasts = false;
             SceneObject& inner = element(overlay, "Inner", {0, 0, 1280, 720});
             inner.addComponent<Canvas>().sortOrder = 3;
             button(inner, "Over", {100, 100, 200, 200});
         },
         {"click:Under"}},
        {"inactive top button is not hit",
         [](UiTest& t) {
             SceneObject& c = t.canvas("Canvas");
             button(c, "Under", {100, 100, 200, 200});
             button(c, "Over", {100, 100, 200, 200}).object().setActive(false);
         },
         {"click:Under"}},
    };
    for (const Case& k : cases) {
        world.engine().newScene(k.name);
        g_calls.clear();
        k.build(*this);
        clickAt({200, 200});
        EXPECT_EQ(g_calls, k.expected) << k.name;
    }
}

TEST_F(UiTest, TheCanvasDrawnLastIsTheOneHitTestingTriesFirst) {
    // Nested canvases take their own places in the one order both drawing and hit testing use.
    SceneObject& hud = canvas("HUD", 1);
    SceneObject& help = element(hud, "Help", {0, 0, 1280, 720});
    // Help comes before Tutorial in the hierarchy but has the higher order, 7 against 4, so a walk
    // in hierarchy order would give a different list.
    help.addComponent<Canvas>().sortOrder = 7;
    SceneObject& tutorial = element(hud, "Tutorial", {0, 0, 1280, 720});
    tutorial.addComponent<Canvas>().sortOrder = 4;
    button(tutorial, "Ready", {100, 100, 200, 200});
    button(help, "Box", {150, 150, 200, 200});
    canvas("Menu", 2);

    std::vector<Canvas*> order;
    UiSystem::canvasesInDrawOrder(order);
    std::vector<std::string> names;
    for (Canvas* c : order) {
        names.push_back(c->object().name());
    }
    // The list runs from bottom to top by sort order: 1, 2, 4, 7. Menu, a root canvas, takes its
    // place between HUD and HUD's own nested canvases.
    EXPECT_EQ(names, (std::vector<std::string>{"HUD", "Menu", "Tutorial", "Help"}));

    // Ready spans 100 to 300 and Box 150 to 350, so (200, 200) lies on both and the canvas drawn
    // last must win. At (120, 120) only Ready is left.
    SceneObject* hit = UiSystem::raycast({200, 200});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name(), "Box");
    EXPECT_EQ(hit->parent(), &order.back()->object());
    // Where only the tutorial's button is, the press goes through the help's empty canvas.
    hit = UiSystem::raycast({120, 120});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name(), "Ready");
}

TEST_F(UiTest, ClickNeedsReleaseOnTheSameButton) {
    SceneObject& c = canvas("Canvas");
    button(c, "A", {0, 0, 100, 100});
    button(c, "B", {200, 0, 100, 100});
    pointerDown({50, 50});
    pointerUp({250, 50});
    pointerDown({250, 50});
    // The first try goes from A to B, the second from B to empty space; neither the button pressed
    // nor the one released on may count a click.
    pointerUp({500, 500});
    EXPECT_TRUE(g_calls.empty());
    // A touch works like the mouse.
    Input::feedTouch(3, {60, 40});
    world.stepFrames(1);
    // The end of a touch carries no position, so the release counts where the finger was last
    // reported, still on A.
    Input::feedTouchEnd(3);
    world.stepFrames(1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"click:A"});
}

TEST_F(UiTest, MouseReportedAlsoAsTouchClicksOnce) {
    SceneObject& c = canvas("Canvas");
    button(c, "A", {0, 0, 100, 100});
    Input::feedMouseMove({50, 50});
    Input::feedMouseButton(0, true);
    // The same press comes in twice within one frame, as mouse button 0 and as touch 0, and both
    // are released together; two pointers handled apart would log two clicks.
    Input::feedTouch(0, {50, 50});
    world.stepFrames(1);
    Input::feedMouseButton(0, false);
    Input::feedTouchEnd(0);
    world.stepFrames(1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"click:A"});
}

TEST_F(UiTest, GroupAlphaMultipliesThroughNestedGroups) {
    SceneObject& c = canvas("Canvas");
    SceneObject& outer = element(c, "Outer", {0, 0, 100, 100});
    outer.addComponent<CanvasGroup>().alpha = 0.5f;
    SceneObject& inner = element(outer, "Inner", {0, 0, 100, 100});
    inner.addComponent<CanvasGroup>().alpha = 0.4f;
    SceneObject& leaf = element(inner, "Leaf", {0, 0, 10, 10});
    // The factors multiply up the hierarchy: 0.5 * 0.4 = 0.2. An object's own group counts too, so
    // outer gives 0.5, while the canvas without a group gives 1.
    EXPECT_FLOAT_EQ(UiSystem::groupAlpha(leaf), 0.2f);
    EXPECT_FLOAT_EQ(UiSystem::groupAlpha(outer), 0.5f);
    EXPECT_FLOAT_EQ(UiSystem::groupAlpha(c), 1.0f);
}

TEST_F(UiTest, SliderValueStaysWithinItsLimits) {
    SceneObject& c = canvas("Canvas");
    Slider& s = element(c, "S", {100, 100, 200, 20}).addComponent<Slider>();
    s.minValue = 2;
    s.maxValue = 4;
    std::vector<float> heard;
    Connection hear = s.addListener([&](float v) { heard.push_back(v); });
    const std::pair<float, float> cases[] = {{3, 3}, {-1, 2}, {9, 4}, {2.5f, 2.5f}};
    for (auto [in, out] : cases) {
        s.setValue(in);
        EXPECT_FLOAT_EQ(s.value(), out) << in;
    }
    // Listeners get the value after limiting, 2 for -1 and 4 for 9, and are called once for each
    // setValue here.
    EXPECT_EQ(heard, (std::vector<float>{3, 2, 4, 2.5f}));
    s.maxValue = 2.2f; // narrowing the limits pulls the value in
    EXPECT_FLOAT_EQ(s.value(), 2.2f);
    s.maxValue = 4;
    // Pressing and dragging moves the value along the slider's rect.
    pointerDown({150, 110});
    // The rect runs from x = 100 to 300, so a press at 150 is a quarter of the way: 2 + 0.25 * (4
    // - 2) = 2.5.
    EXPECT_FLOAT_EQ(s.value(), 2.5f);
    // The button is still held, so this move is a drag. It ends 100 pixels past the right edge,
    // and the value stops at the maximum instead of going on to 5.
    Input::feedMouseMove({400, 110});
    world.stepFrames(1);
    EXPECT_FLOAT_EQ(s.value(), 4.0f);
    pointerUp({400, 110});
    s.interactable = false;
    // A press at the left edge would set the minimum, 2, if the slider still listened.
    pointerDown({100, 110});
    EXPECT_FLOAT_EQ(s.value(), 4.0f);
}

TEST_F(UiTest, PointerHandlersHearEvents) {
    SceneObject& c = canvas("Canvas");
    SceneObject& pad = element(c, "Pad", {0, 0, 400, 400});
    auto& uiProbe = pad.addComponent<PointerProbe>();
    SceneObject& cam = SceneObject::create("Camera");
    // This probe sits on an object outside the canvas, so it stands for scene code that hears the
    // pointer wherever it is.
    auto& sceneProbe = cam.addComponent<PointerProbe>();

    pointerDown({100, 100});
    Input::feedMouseMove({130, 90});
    world.stepFrames(1);
    pointerUp({130, 90});
    // Off the pad: only the scene component hears it.
    pointerDown({800, 600});
    pointerUp({800, 600});

    ASSERT_EQ(uiProbe.events.size(), 3u);
    EXPECT_EQ(uiProbe.events[0].kind, PointerEvent::Kind::Down);
    EXPECT_EQ(uiProbe.events[1].kind, PointerEvent::Kind::Drag);
    // The delta is the move since the last position: 130 - 100 and 90 - 100. The release is fed at
    // the same point, so it adds no second drag.
    EXPECT_EQ(uiProbe.events[1].delta, (Vec2{30, -10}));
    EXPECT_EQ(uiProbe.events[2].kind, PointerEvent::Kind::Up);
    EXPECT_EQ(uiProbe.events[2].position, (Vec2{130, 90}));

    // Three events over the pad and two off it. The jump to (800, 600) happens with the button up
    // and so is no drag, which makes index 3 the second press.
    ASSERT_EQ(sceneProbe.events.size(), 5u);
    EXPECT_TRUE(sceneProbe.events[0].overUi);
    EXPECT_EQ(sceneProbe.events[3].kind, PointerEvent::Kind::Down);
    EXPECT_FALSE(sceneProbe.events[3].overUi);
    EXPECT_EQ(sceneProbe.events[4].pointerId, PointerEvent::kMousePointer);

    sceneProbe.setEnabled(false);
    clickAt({800, 600});
    EXPECT_EQ(sceneProbe.events.size(), 5u);
}

TEST_F(UiTest, ScriptPressClicksOnlyWhatAPointerCouldReach) {
    SceneObject& c = canvas("Canvas");
    Button& a = button(c, "A", {100, 100, 100, 100});
    Button& plain = element(c, "Plain", {500, 500, 50, 50}).addComponent<Button>();
    std::string why;
    EXPECT_TRUE(UiSystem::press(a.object(), &why)) << why;
    // Plain was made without button(), so it has no listener that logs; the press succeeds and the
    // log still holds only A's click.
    EXPECT_TRUE(UiSystem::press(plain.object(), &why)) << why;
    EXPECT_EQ(g_calls, std::vector<std::string>{"click:A"});

    SceneObject& cover = element(c, "Cover", {0, 0, 300, 300});
    cover.addComponent<Image>();
    // The cover spans 0 to 300 and so hides all of A, which spans 100 to 200. The reason names the
    // covering object by its path, so a failing script shows what was in the way.
    EXPECT_FALSE(UiSystem::press(a.object(), &why));
    EXPECT_NE(why.find("covered by /Canvas/Cover"), std::string::npos) << why;
    // The cover is taken away first, so that the next refusal can only come from the button
    // itself.
    cover.setActive(false);
    a.interactable = false;
    EXPECT_FALSE(UiSystem::press(a.object(), &why));
    EXPECT_NE(why.find("cannot be clicked"), std::string::npos) << why;
    EXPECT_FALSE(UiSystem::press(cover, &why));
    EXPECT_NE(why.find("has no button"), std::string::npos) << why;
    // The count is still the one from the start, so none of the refused presses ran a listener.
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(UiTest, ScriptExpectTextComparesTheShownText) {
    SceneObject& c = canvas("Canvas");
    SceneObject& panel = element(c, "Coins", {0, 0, 100, 100});
    Text& t = SceneObject::create("Label", &panel).addComponent<Text>();
    t.text = "Line one\nLine two";

    // Parses and runs a one-command script against this test's engine. A parse error fails the
    // test here, so the result speaks only for the command itself, and failure receives its
    // message.
    auto run = [&](const std::string& text, std::string& failure) {
        Script s;
        std::vector<std::string> errors;
        EXPECT_TRUE(s.parse(text, "t.script", errors)) << text;
        return s.run(world.engine(), failure);
    };
    struct Case {
        const char* script;
        bool ok;
        const char* failure;
    };
    const Case cases[] = {
        {"expect-text /Canvas/Coins/Label Line one\\nLine two\n", true, ""},
        // A path to a panel finds the first text below it.
        {"expect-text /Canvas/Coins Line one\\nLine two\n", true, ""},
        {"expect-text /Canvas/Coins Nope\n", false, "expected \"Nope\", found \"Line one"},
        {"expect-text /Canvas/Missing 1\n", false, "no object at /Canvas/Missing"},
    };
    for (const Case& k : cases) {
        std::string failure;
        EXPECT_EQ(run(k.script, failure), k.ok) << k.script;
        EXPECT_NE(failure.find(k.failure), std::string::npos) << failure;
    }

    // While a reveal runs, its target is what the text settles on.
    TextTween::scrambleReveal(t, "440", 3, true);
    // After 0.5 of 3 seconds no character is due yet (3 * 0.5 / 3 = 0.5), so the text on show is
    // still scrambled and a match can only come from the tween's target.
    TextTween::advance(0.5f);
    std::string failure;
    EXPECT_TRUE(run("expect-text /Canvas/Coins 440\n", failure)) << failure;
    EXPECT_FALSE(run("expect-text /Canvas/Coins 340\n", failure));
    // This fixture, unlike TweenTest, does not end tweens, and a looping one would otherwise still
    // be there when the world and its text are gone.
    TextTween::killAll();
}

TEST_F(UiTest, SceneFieldsLoadAndBadValuesAreReported) {
    std::vector<std::string> errors;
    // In the raw string the \n in "A\nB" reaches the JSON parser as an escape and becomes a real
    // line break there, which is why lines() gives two entries.
    auto scene = SceneLoader::loadText(R"({ "name": "T", "objects": [
        { "name": "Canvas", "components": [ { "type": "Canvas", "sortOrder": 2 } ], "children": [
          { "name": "Bar", "components": [
              { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0], "sizeDelta": [0, 40] },
              { "type": "Image", "fillAmount": 1.5, "fillMethod": "Radial", "color": "#FF000080" },
              { "type": "Text", "text": "A\nB", "alignment": "UpperLeft" },
              { "type": "Button", "onClick": [ { "target": "/Target", "handler": "Hit" } ] } ] } ] },
        { "name": "Target", "components": [ { "type": "ClickProbe" } ] } ] })",
                                       "t.json", errors);
    // The test stops here if loading failed, since the lines below go through the scene pointer;
    // the first error is printed as the reason.
    ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0]);
    SceneObject* bar = scene->findPath("/Canvas/Bar");
    ASSERT_TRUE(bar);
    // The file asks for 1.5; a number out of range is limited to 1 and loading goes on, unlike the
    // unknown name further down.
    EXPECT_FLOAT_EQ(bar->getComponent<Image>()->fillAmount(), 1.0f);
    EXPECT_EQ(bar->getComponent<Image>()->fillMethod, FillMethod::Radial);
    EXPECT_EQ(bar->getComponent<Text>()->alignment, TextAlign::UpperLeft);
    EXPECT_EQ(bar->getComponent<Text>()->lines(), (std::vector<std::string_view>{"A", "B"}));
    EXPECT_EQ(bar->getComponent<Button>()->onClick.size(), 1u);

    errors.clear();
    auto bad = SceneLoader::loadText(R"({ "name": "T", "objects": [ { "name": "X", "components": [
        { "type": "Text", "alignment": "Middle" } ] } ] })",
                                     "bad.json", errors);
    // One unknown alignment name is enough to reject the whole scene, and the error quotes the
    // value so that its writer can find it.
    EXPECT_FALSE(bad);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("unknown text alignment 'Middle'"), std::string::npos) << errors[0];
}

TEST(UiImage, FillAmountIsClampedOnWrite) {
    // The image stands alone, with no object, scene or world, because the limit is applied by the
    // setter itself.
    Image i;
    const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {-0.5f, 0}, {3, 1}};
    for (auto [in, out] : cases) {
        i.setFillAmount(in);
        EXPECT_FLOAT_EQ(i.fillAmount(), out) << in;
    }
}

} // namespace

TEST_F(UiTest, AFullScreenAdvertTakesEveryPressAndAClickSkipsIt) {
    SimulatedAdSettings settings;
    // Far longer than the few frames stepped below, so the advert cannot run out by itself and its
    // end must come from the click.
    settings.showSeconds = 30.0f;
    auto& adverts =
        world.engine().addSystem<AdvertSystem>(std::make_unique<SimulatedAdServices>(settings));
    SceneObject& c = canvas("Canvas");
    button(c, "Play", {100, 100, 200, 80});
    auto inters = adverts.services().sdk().createInterstitial("inters-1");
    inters->load(AdRequest::plain());
    // Frames are stepped after load and again after show, since the simulated service needs them
    // to get from each request to its result.
    world.stepFrames(3);
    inters->show();
    world.stepFrames(3);
    ASSERT_TRUE(Adverts::showing());
    // The click lands right on Play, so the empty log shows that the advert took it; the same
    // click, repeated once the advert is gone, reaches the button.
    clickAt({150, 150});
    EXPECT_TRUE(g_calls.empty()) << "a press went through the advert";
    world.stepFrames(2);
    EXPECT_FALSE(Adverts::showing()) << "the click did not skip the skippable advert";
    clickAt({150, 150});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"click:Play"}));
}

// The save notice is closed as every dialog is, from the keyboard or a controller too; the
// focus on the page under it waits where it was, and no key meant for the notice reaches it.
TEST_F(UiTest, TheSaveNoticeClosesWithEnterEscAOrBAndTheFocusWaitsUnderIt) {
    SceneObject& c = canvas("Canvas");
    button(c, "Play", {100, 300, 200, 80});
    // Quit is marked as the cancel button so that an Esc or B leaking past the notice would have
    // something to press, as a leaking Enter or A would have Play.
    button(c, "Quit", {100, 100, 200, 80}).cancel = true;
    const auto key = [&](Key k) {
        Input::feedKey(k, true);
        world.stepFrames(1);
        Input::feedKey(k, false);
        world.stepFrames(1);
    };
    // Takes the button as a pointer to a member, so one helper serves both A and B. The release is
    // a default state fed one frame later.
    const auto pad = [&](bool GamepadState::*control) {
        GamepadState state;
        state.connected = true;
        state.*control = true;
        Input::feedGamepad(state);
        world.stepFrames(1);
        Input::feedGamepad(GamepadState{});
        world.stepFrames(1);
    };
    // The page needs a focus before the notice opens, or there would be nothing to keep; Down
    // gives it to Play, the upper of the two buttons.
    key(Key::Down);
    ASSERT_NE(ui->focusedObject(), nullptr);
    ASSERT_EQ(ui->focusedObject()->name(), "Play");

    struct Way {
        const char* what;
        std::function<void()> press;
    };
    const Way ways[] = {
        {"Enter", [&] { key(Key::Enter); }},
        {"Esc", [&] { key(Key::Escape); }},
        {"A", [&] { pad(&GamepadState::buttonA); }},
        {"B", [&] { pad(&GamepadState::buttonB); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        SaveNotice::show("Progress could not be saved: the disk is full.");
        key(Key::Down); // the page under the notice keeps its focus
        EXPECT_TRUE(SaveNotice::showing());
        way.press();
        EXPECT_FALSE(SaveNotice::showing());
        // gtest builds the message only when the check fails, and then the log has at least one
        // entry, so g_calls[0] is not read from an empty list.
        EXPECT_TRUE(g_calls.empty()) << "the key that closed the notice pressed " << g_calls[0];
        ASSERT_NE(ui->focusedObject(), nullptr);
        EXPECT_EQ(ui->focusedObject()->name(), "Play");
        // If one way did leak a click, clearing the log keeps it from failing the ways after it
        // too.
        g_calls.clear();
    }
    // Closed, Enter presses the focused button again.
    key(Key::Enter);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"click:Play"}));
}
