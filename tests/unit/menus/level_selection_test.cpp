/*
 * Builds the level menu in code and checks its three jobs: hiding the marks of finished levels,
 * storing the picked level and difficulty, and loading the level once a control scheme is chosen.
 * Results are read from the preference store, the active state of the panels and the active scene.
 * The loading tests also write a small content folder with a build list, which must be loaded
 * before a control button is pressed, and then step frames until GamePlay replaces MainMenu.
 */
#include "ads/ads_manager.h"
#include "menus/level_selection.h"
#include "test_world.h"

#include "platform/pref_store.h"
#include "platform/resources.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using carpark::LevelSelection;
using platform::PrefStore;
using platform::SceneObject;

// The constructor steps no frame, so a test can still store preferences or change fields before
// the component first runs.
struct LevelScene {
    testsupport::TestWorld world;
    LevelSelection* levels = nullptr;
    std::array<SceneObject*, 18> marks{};
    SceneObject* controls = nullptr;
    SceneObject* loading = nullptr;
    platform::Image* filler = nullptr;

    LevelScene() {
        // The advert counter belongs to the process, so it is reset here for each new menu. That
        // lets a test expect exactly one request even when it builds several menus in a loop.
        carpark::AdsManager::resetProcessState();
        world.engine().newScene("MainMenu");
        SceneObject& canvas = SceneObject::create("Canvas");
        for (std::size_t i = 0; i < 18; ++i) {
            marks[i] = &SceneObject::create("l" + std::to_string(i + 1), &canvas);
        }
        controls = &SceneObject::create("Controls", &canvas);
        // Both panels start inactive, so finding one active later shows that the menu opened it.
        controls->setActive(false);
        loading = &SceneObject::create("Loading", &canvas);
        loading->setActive(false);
        SceneObject& bar = SceneObject::create("Bar", loading);
        filler = &bar.addComponent<platform::Image>();
        filler->setFillAmount(0);

        levels = &SceneObject::create("Levels", &canvas).addComponent<LevelSelection>();
        LevelSelection& l = *levels;
        l.controlsPanel = controls;
        l.loadingPanel = loading;
        l.loadingFiller = filler;
        // The component has eighteen separate fields and no array. Collecting their addresses lets
        // one loop assign them, and the order here must match marks, with l1 at index 0.
        platform::Ref<SceneObject>* fields[18] = {&l.l1,  &l.l2,  &l.l3,  &l.l4,  &l.l5,  &l.l6,
                                                  &l.l7,  &l.l8,  &l.l9,  &l.l10, &l.l11, &l.l12,
                                                  &l.l13, &l.l14, &l.l15, &l.l16, &l.l17, &l.l18};
        for (std::size_t i = 0; i < 18; ++i) {
            *fields[i] = marks[i];
        }
    }
    // Takes a mark number from 1 to 18, as in the field names, and does not check the range.
    bool markShown(int number) const {
        return marks[static_cast<std::size_t>(number - 1)]->activeSelf();
    }
};

TEST(LevelSelection, HidesTheMarkOfEachDoneLevelOnlyForTheValueOne) {
    LevelScene s;
    PrefStore::setInt("CurrentLevel_Easy_Done1", 1);
    // A value of 2 must not count as done, nor must the -1 below. Only a stored integer 1 hides a
    // mark.
    PrefStore::setInt("CurrentLevel_Easy_Done4", 2);
    PrefStore::setInt("CurrentLevel_Easy_Done9", 1);
    PrefStore::setInt("CurrentLevel_Hard_Done1", 1);
    PrefStore::setInt("CurrentLevel_Hard_Done5", -1);
    PrefStore::setString("CurrentLevel_Hard_Done6", "1"); // a text is not the number 1
    s.world.stepFrames(1);
    EXPECT_EQ(LevelSelection::instance.get(), s.levels);
    // All 18 marks are checked, so a value applied to the wrong mark fails too, such as Hard level
    // 1 hiding l1 in place of l10.
    for (int n = 1; n <= 18; ++n) {
        const bool done = n == 1 || n == 9 || n == 10; // Hard level 1 is mark 10
        EXPECT_EQ(s.markShown(n), !done) << "mark l" << n;
    }
}

TEST(LevelSelection, MarksAreOnlyEverHidden) {
    LevelScene s;
    // No done value is stored for level 3, so a menu that set each mark from its value would
    // switch this one back on.
    s.marks[2]->setActive(false);
    s.world.stepFrames(1);
    EXPECT_FALSE(s.markShown(3));
    EXPECT_TRUE(s.markShown(4));
}

TEST(LevelSelection, PickingALevelWritesItAtOnceAndBackingOutKeepsIt) {
    LevelScene s;
    s.world.stepFrames(1);
    s.levels->selectLevel(4);
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy"), 4);
    EXPECT_EQ(PrefStore::getInt("Difficulty"), 1);
    EXPECT_TRUE(s.controls->activeSelf());
    // Going back closes the panel but does not undo the choice, which selectLevel has already
    // stored.
    s.levels->backControl();
    EXPECT_FALSE(s.controls->activeSelf());
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy"), 4);

    s.levels->selectLevelHard(7);
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Hard"), 7);
    EXPECT_EQ(PrefStore::getInt("Difficulty"), 2);
    // Each difficulty has its own key, so picking Hard level 7 leaves the Easy choice at 4.
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy"), 4);
    EXPECT_TRUE(s.controls->activeSelf());
}

/// A content root whose build list holds a level scene big enough to load over several frames.
struct LevelContent {
    testsupport::TempDir dir;
    LevelContent() {
        std::filesystem::create_directories(dir.path() / "builds");
        std::filesystem::create_directories(dir.path() / "scenes");
        std::ofstream(dir.path() / "builds" / "difficulty.json")
            << R"({"scenes": [{"name": "MainMenu", "file": "scenes/menu.json"},
                              {"name": "GamePlay", "file": "scenes/gameplay.json"}]})";
        std::ofstream(dir.path() / "scenes" / "menu.json")
            << R"({"name": "MainMenu", "objects": []})";
        // This stream is closed when the constructor returns, so the whole level is on disk before
        // a test starts loading it.
        std::ofstream level(dir.path() / "scenes" / "gameplay.json");
        level << R"({"name": "GamePlay", "objects": [)";
        for (int i = 0; i < 1000; ++i) {
            level << (i ? "," : "") << R"({"name": "Block)" << i << "\"}";
        }
        level << "]}";
        // The build list names its scenes relative to the content root, so the root has to point
        // at this folder before they are loaded.
        platform::Resources::setContentRoot(dir.path());
    }
};

// Pairs a button handler, as a member function pointer, with the text it must store under
// "Control".
struct ControlCase {
    void (LevelSelection::*handler)();
    const char* control;
};

TEST(LevelSelection, AControlButtonStoresTheSchemeAsksForAnAdvertAndLoadsTheLevel) {
    const ControlCase cases[] = {{&LevelSelection::steeringControl, "Steering"},
                                 {&LevelSelection::buttonsControl, "Button"},
                                 {&LevelSelection::tiltControl, "Tilt"}};
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.control);
        // Each case gets a fresh menu, since the previous one was replaced by the loaded level.
        LevelScene s;
        LevelContent content;
        ASSERT_TRUE(
            platform::Scenes::loadBuildList(content.dir.path() / "builds" / "difficulty.json"));
        s.world.stepFrames(1);
        s.levels->selectLevel(2);

        (s.levels->*c.handler)();
        EXPECT_TRUE(s.loading->activeSelf());
        EXPECT_EQ(PrefStore::getString("Control"), c.control);
        EXPECT_EQ(carpark::AdsManager::Instance().interstitialRequests(), 1);
        ASSERT_TRUE(s.levels->asyncLoad().has_value());

        // The bar follows the load on each step until the level replaces the menu.
        float lastFill = 0;
        // Without this flag, a bar that stayed at 0 until the scene changed would also pass the
        // check that it never goes back.
        bool sawPartial = false;
        // The limit of 120 frames turns a stalled load into a failed check below, not an endless
        // loop.
        for (int frame = 0; frame < 120 && platform::Scenes::active().name() == "MainMenu";
             ++frame) {
            s.world.stepFrames(1);
            // The step may have just replaced the menu, and the filler with it, so the loop ends
            // before touching that pointer.
            if (platform::Scenes::active().name() != "MainMenu") {
                break;
            }
            const float fill = s.filler->fillAmount();
            EXPECT_GE(fill, lastFill);
            // Only a value strictly between 0 and 0.9 counts as partial, so neither an untouched
            // bar nor a nearly full one satisfies the test.
            sawPartial = sawPartial || (fill > 0 && fill < 0.9f);
            lastFill = fill;
        }
        EXPECT_EQ(platform::Scenes::active().name(), "GamePlay");
        EXPECT_TRUE(sawPartial);
        s.world.stepFrames(1);
    }
}

TEST(LevelSelection, AMissingProgressBarIsLoggedAndTheLoadGoesOn) {
    LevelScene s;
    LevelContent content;
    ASSERT_TRUE(platform::Scenes::loadBuildList(content.dir.path() / "builds" / "difficulty.json"));
    // Cleared before the first frame, so the component never runs with a bar in this test.
    s.levels->loadingFiller = nullptr;
    s.world.stepFrames(1);
    testsupport::LogRecorder log;
    s.levels->steeringControl();
    // A short run is enough for the message to appear. The load itself is followed to its end in
    // the loop below, which shows that the missing bar did not stop it.
    s.world.runFor(0.05);
    EXPECT_TRUE(log.contains("Async not loaded!"));
    for (int frame = 0; frame < 120 && platform::Scenes::active().name() == "MainMenu"; ++frame) {
        s.world.stepFrames(1);
    }
    EXPECT_EQ(platform::Scenes::active().name(), "GamePlay");
    s.world.stepFrames(1);
}

} // namespace
