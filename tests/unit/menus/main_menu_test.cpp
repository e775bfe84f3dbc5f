/*
 * Drives the MainMenu component in a hand-built scene and checks which panels end up active, what
 * the coin total becomes and which address is opened. The usual path is to build a MenuScene, set
 * the stored values or GameplayNew flags the menu reads, and step one frame so that its start
 * logic runs. Only then are handlers called or panels read, since that first frame sets panels
 * itself. GameplayNew's flags, the time scale and PrefStore are shared state reached through
 * statics, so values meant for the start logic have to be in place before the frame is stepped.
 */
#include "level/gameplay_new.h"
#include "menus/main_menu.h"
#include "test_world.h"

#include "platform/app.h"
#include "platform/pref_store.h"
#include "platform/resources.h"
#include "platform/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

using carpark::GameplayNew;
using carpark::MainMenu;
using platform::PrefStore;
using platform::SceneObject;

/// The menu's panels as the scene authors them: the main panel showing, the rest hidden,
/// page 1 of both level pages showing.
struct MenuScene {
    testsupport::TestWorld world;
    MainMenu* menu = nullptr;
    std::map<std::string, SceneObject*> panels;
    platform::Text* coins = nullptr;

    MenuScene() {
        // These flags are statics and outlive a scene, so a value left by an earlier test would
        // change the page the menu opens on. Only construction clears them; reenter() leaves them
        // as they are.
        GameplayNew::isNext = false;
        GameplayNew::isPaused = false;
        build();
    }
    void build() {
        world.engine().newScene("MainMenu");
        SceneObject& canvas = SceneObject::create("Canvas");
        // Creates a panel under the canvas unless a parent is given, and files it in the map under
        // its scene name, which is how the tests look it up.
        auto panel = [&](const char* name, bool active, SceneObject* parent = nullptr) {
            SceneObject& o = SceneObject::create(name, parent ? parent : &canvas);
            o.setActive(active);
            panels[name] = &o;
            return &o;
        };
        // The two level panels come first because their pages are created as children of them
        // further down.
        SceneObject* easy = panel("levelselection_Easy", false);
        SceneObject* hard = panel("levelselection_Hard", false);
        menu = &SceneObject::create("Menu", &canvas).addComponent<MainMenu>();
        MainMenu& m = *menu;
        m.mainmenu = panel("mainmenu", true);
        m.exitmenue = panel("exitmenue", false);
        m.levelselection_Easy = easy;
        m.levelselection_Hard = hard;
        m.carselection = panel("carselection", false);
        m.controlselection = panel("controlselection", false);
        m.modeselection = panel("modeselection", false);
        m.rateusPanel = panel("rateusPanel", false);
        m.welcomePanel = panel("welcomePanel", false);
        m.page1_easy = panel("page1_easy", true, easy);
        m.page2_easy = panel("page2_easy", false, easy);
        m.page1_hard = panel("page1_hard", true, hard);
        m.page2_hard = panel("page2_hard", false, hard);
        coins = &SceneObject::create("Coins", &canvas).addComponent<platform::Text>();
        m.totalCoins = coins;
    }
    /// Leaves the menu and comes back to a freshly loaded one.
    void reenter() {
        // The map holds plain pointers into the scene being left, so it is emptied before build()
        // fills it again under the same names. The menu and coins pointers are replaced by build()
        // as well.
        panels.clear();
        build();
        world.stepFrames(1);
    }
    // Reads the panel's own flag, not its parents': page2_easy can count as on while
    // levelselection_Easy is off. A name that was never registered throws from at() instead of
    // adding a null entry.
    bool on(const char* name) { return panels.at(name)->activeSelf(); }
};

TEST(MainMenu, GrantsTheWelcomeBonusOnceAndShowsTheBalance) {
    MenuScene s;
    // Stored before the first frame, because that is when the bonus is added: 120 + 500 = 620.
    PrefStore::setInt("TotalCoins", 120);
    s.world.stepFrames(1);
    EXPECT_TRUE(s.on("welcomePanel"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 620);
    EXPECT_EQ(PrefStore::getInt("WelcomeReward"), 1);
    EXPECT_EQ(s.coins->text, "620");

    s.reenter();
    EXPECT_FALSE(s.on("welcomePanel"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 620);

    // A restart of the game keeps it granted.
    s.world.reopenStore();
    // The scene is built anew after the store is reopened, so the balance and the granted mark can
    // only come from what was saved.
    s.reenter();
    EXPECT_FALSE(s.on("welcomePanel"));
    EXPECT_EQ(s.coins->text, "620");
}

TEST(MainMenu, AnyNonZeroWelcomeRewardSuppressesTheBonus) {
    MenuScene s;
    PrefStore::setInt("WelcomeReward", 7);
    // Switched on by hand so the check proves that start hides the panel, not merely that it
    // leaves a hidden one alone.
    s.panels["welcomePanel"]->setActive(true);
    s.world.stepFrames(1);
    EXPECT_FALSE(s.on("welcomePanel"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 0);
    EXPECT_EQ(s.coins->text, "0");
}

TEST(MainMenu, TheBonusHoldsAFullWalletAtTheLimit) {
    MenuScene s;
    // Only 47 below the largest 32-bit int, so adding 500 in full would overflow; the total has to
    // stop at 2147483647.
    PrefStore::setInt("TotalCoins", 2147483600);
    s.world.stepFrames(1);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 2147483647);
}

TEST(MainMenu, StartPutsTheTimeScaleBackToOne) {
    MenuScene s;
    platform::Time::setTimeScale(0.0001f);
    s.world.stepFrames(1);
    EXPECT_EQ(platform::Time::timeScale(), 1.0f);
}

// One way of coming back from a level: the two flags, the stored Panel_Next and the single panel
// that should then be showing.
struct ReturnCase {
    bool isNext;
    bool isPaused;
    int panelNext;
    const char* opensOn; // "mainmenu", "levelselection_Easy" or "levelselection_Hard"
};

TEST(MainMenu, OpensOnTheLevelPageAfterNextOnlyWhileNotPaused) {
    // Panel_Next picks the easy page with 1 and the hard page with 2, but only with isNext set and
    // isPaused clear. The values 0 and 3 check that a number outside that pair falls back to the
    // main panel.
    const ReturnCase cases[] = {
        {true, false, 1, "levelselection_Easy"},
        {true, false, 2, "levelselection_Hard"},
        {true, false, 0, "mainmenu"},
        {true, false, 3, "mainmenu"},
        {true, true, 1, "mainmenu"},
        {true, true, 2, "mainmenu"},
        {false, false, 1, "mainmenu"},
        {false, false, 2, "mainmenu"},
    };
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "isNext " << c.isNext << " isPaused " << c.isPaused
                                        << " Panel_Next " << c.panelNext);
        // A new scene for each row, built before the flags are set because its constructor clears
        // them.
        MenuScene s;
        GameplayNew::isNext = c.isNext;
        GameplayNew::isPaused = c.isPaused;
        PrefStore::setInt("Panel_Next", c.panelNext);
        s.world.stepFrames(1);
        // All three panels are checked, so a row also fails when the right page opens but another
        // one stays on with it.
        for (const char* p : {"mainmenu", "levelselection_Easy", "levelselection_Hard"}) {
            EXPECT_EQ(s.on(p), std::string(p) == c.opensOn) << p;
        }
    }
    // Clears the statics for later tests that read them without building a MenuScene.
    GameplayNew::isNext = false;
    GameplayNew::isPaused = false;
}

// A handler, held as a member pointer, with the panels it must switch on and those it must switch
// off.
struct PanelCase {
    void (MainMenu::*handler)();
    std::vector<const char*> on;
    std::vector<const char*> off;
};

TEST(MainMenu, PanelHandlersSwitchTheirPanels) {
    const PanelCase cases[] = {
        {&MainMenu::Play, {"carselection"}, {"mainmenu"}},
        {&MainMenu::BackToMain, {"mainmenu"}, {"carselection"}},
        {&MainMenu::Select, {"modeselection"}, {"carselection"}},
        {&MainMenu::BackToMode, {"carselection"}, {"modeselection"}},
        {&MainMenu::EasyMode, {"levelselection_Easy"}, {"modeselection"}},
        {&MainMenu::HardMode, {"levelselection_Hard"}, {"modeselection"}},
        {&MainMenu::BakToLevel, {"modeselection"}, {"levelselection_Easy", "levelselection_Hard"}},
        {&MainMenu::Next, {"page2_easy", "page2_hard"}, {"page1_easy", "page1_hard"}},
        {&MainMenu::Previous, {"page1_easy", "page1_hard"}, {"page2_easy", "page2_hard"}},
        {&MainMenu::Exit, {"exitmenue"}, {"mainmenu"}},
        {&MainMenu::Rate, {"rateusPanel"}, {"mainmenu"}},
        {&MainMenu::No, {"mainmenu"}, {"exitmenue", "rateusPanel"}},
        {&MainMenu::welcomePanelOff, {}, {"welcomePanel"}},
    };
    MenuScene s;
    // Start sets panels too, so it has to run before the rows do; otherwise it could overwrite a
    // state under test.
    s.world.stepFrames(1);
    for (const PanelCase& c : cases) {
        // Put every listed panel in the opposite state first, so each flip is visible.
        for (const char* p : c.on) {
            s.panels.at(p)->setActive(false);
        }
        for (const char* p : c.off) {
            s.panels.at(p)->setActive(true);
        }
        (s.menu->*c.handler)();
        for (const char* p : c.on) {
            EXPECT_TRUE(s.on(p)) << p;
        }
        for (const char* p : c.off) {
            EXPECT_FALSE(s.on(p)) << p;
        }
    }
}

TEST(MainMenu, ThePageChoiceSurvivesSwitchingLevelPages) {
    MenuScene s;
    s.world.stepFrames(1);
    // Next() turns the easy and hard pages together, so the hard level panel opens on page 2
    // although Next() was pressed on the easy one. BakToLevel() must not turn the pages back.
    s.menu->EasyMode();
    s.menu->Next();
    s.menu->BakToLevel();
    s.menu->HardMode();
    EXPECT_TRUE(s.on("page2_hard"));
    s.menu->BakToLevel();
    s.menu->EasyMode();
    EXPECT_TRUE(s.on("page2_easy"));
    EXPECT_FALSE(s.on("page1_easy"));
}

TEST(MainMenu, YesQuits) {
    MenuScene s;
    s.world.stepFrames(1);
    s.menu->Yes();
    // The quit request is looked at after one more frame, not straight after the handler.
    s.world.stepFrames(1);
    EXPECT_TRUE(s.world.engine().quitRequested());
}

TEST(MainMenu, RateUsOpensTheStorePageFromTheLinksSetting) {
    MenuScene s;
    s.world.stepFrames(1);
    testsupport::TempDir content;
    std::filesystem::create_directories(content.path() / "Resources");
    std::ofstream(content.path() / "Resources" / "links.json")
        << R"({"storeHost": "store.example.org", "packageId": "com.example.park&x=1"})";
    platform::Resources::setContentRoot(content.path());
    setenv("CARPARK_NO_BROWSER", "1", 1); // no browser window from a test run
    s.menu->rateus();
    // The identifier is a query value: percent-encoded, so it cannot add parameters.
    EXPECT_EQ(platform::App::lastOpenedUrl(),
              "https://store.example.org/store/apps/details?id=com.example.park%26x%3D1");
}

TEST(MainMenu, RateUsWithoutTheSettingOpensNothing) {
    MenuScene s;
    s.world.stepFrames(1);
    testsupport::TempDir empty;
    platform::Resources::setContentRoot(empty.path());
    // The content root is an empty directory, so links.json cannot be read; the recorder is there
    // to show that the log names the file.
    testsupport::LogRecorder log;
    platform::App::openUrl("none:before"); // refused; only marks the last address
    s.menu->rateus();
    EXPECT_EQ(platform::App::lastOpenedUrl(), "none:before");
    EXPECT_TRUE(log.contains("links.json"));
}

} // namespace
