/*
 * Moves the player between menu panels by switching scene objects on and off; which page is open
 * is recorded nowhere but in those objects' active flags. onStart settles the one-time bonus and
 * the coin text first, then may replace the main panel with a level page. From there the handlers
 * lead through car, mode and level selection and back, each opening its target and closing the
 * panel it came from without asking what is showing. They therefore depend on the starting state
 * that the check compares with the scene.
 */
#include "menus/main_menu.h"

#include "level/gameplay_new.h"
#include "menus/store_links.h"
#include "prefs/coins.h"
#include "prefs/preference_keys.h"

#include "platform/app.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/time.h"

#include <string>

namespace carpark {

namespace keys = preference_keys;

namespace {

using platform::PrefStore;

} // namespace

// The handlers switch these panels without looking; each must be in the scene, authored so
// that the menu opens on the main panel alone.
static void check(const MainMenu& menu, platform::CheckReport& report) {
    // One row per panel field. ref refers to the menu's own handle instead of copying it, and
    // field is the name printed in the problem text.
    struct Panel {
        const platform::Ref<platform::SceneObject>& ref;
        const char* field;
        bool activeAtStart;
    };
    // The page 1 rows are true although their level pages start inactive. The comparison uses
    // activeSelf, the object's own flag, so opening a level page shows its page 1 without a
    // further call.
    const Panel panels[] = {
        {menu.mainmenu, "mainmenu", true},
        {menu.exitmenue, "exitmenue", false},
        {menu.levelselection_Easy, "levelselection_Easy", false},
        {menu.levelselection_Hard, "levelselection_Hard", false},
        {menu.carselection, "carselection", false},
        {menu.controlselection, "controlselection", false},
        {menu.modeselection, "modeselection", false},
        {menu.rateusPanel, "rateusPanel", false},
        {menu.welcomePanel, "welcomePanel", false},
        {menu.page1_easy, "page1_easy", true},
        {menu.page2_easy, "page2_easy", false},
        {menu.page1_hard, "page1_hard", true},
        {menu.page2_hard, "page2_hard", false},
    };
    for (const Panel& p : panels) {
        if (!p.ref) {
            continue; // a required field, reported as empty
        }
        // controlselection is never switched by code, so how it is authored is free.
        if (p.ref.get() != menu.controlselection.get() && p.ref->activeSelf() != p.activeAtStart) {
            report.problem(*p.ref, std::string("MainMenu.") + p.field + " is " +
                                       (p.activeAtStart ? "inactive" : "active") +
                                       " in the scene; author it " +
                                       (p.activeAtStart ? "active" : "inactive"));
        }
    }
    // Next and Previous switch the pages of both difficulties at once. That works only while each
    // page sits under its own level page, because the closed level page then keeps its pages
    // hidden.
    auto pageOf = [&](const platform::Ref<platform::SceneObject>& page,
                      const platform::Ref<platform::SceneObject>& levelPage, const char* field) {
        if (!page || !levelPage) {
            return;
        }
        // The walk starts at the parent and accepts any depth, so containers in between are fine,
        // but a page that is itself the level page is reported.
        for (const platform::SceneObject* o = page->parent(); o; o = o->parent()) {
            if (o == levelPage.get()) {
                return;
            }
        }
        report.problem(*page, std::string("MainMenu.") + field + " is not inside its level page " +
                                  levelPage->path());
    };
    pageOf(menu.page1_easy, menu.levelselection_Easy, "page1_easy");
    pageOf(menu.page2_easy, menu.levelselection_Easy, "page2_easy");
    pageOf(menu.page1_hard, menu.levelselection_Hard, "page1_hard");
    pageOf(menu.page2_hard, menu.levelselection_Hard, "page2_hard");
}

// Every panel is registered as required, which is what lets the check pass over an empty handle
// without a message of its own.
void MainMenu::describe(platform::TypeBuilder<MainMenu>& t) {
    t.required("mainmenu", &MainMenu::mainmenu)
        .required("exitmenue", &MainMenu::exitmenue)
        .required("levelselection_Easy", &MainMenu::levelselection_Easy)
        .required("levelselection_Hard", &MainMenu::levelselection_Hard)
        .required("carselection", &MainMenu::carselection)
        .required("controlselection", &MainMenu::controlselection)
        .required("modeselection", &MainMenu::modeselection)
        .required("rateusPanel", &MainMenu::rateusPanel)
        .required("welcomePanel", &MainMenu::welcomePanel)
        .required("page1_easy", &MainMenu::page1_easy)
        .required("page2_easy", &MainMenu::page2_easy)
        .required("page1_hard", &MainMenu::page1_hard)
        .required("page2_hard", &MainMenu::page2_hard)
        .required("totalCoins", &MainMenu::totalCoins)
        .handler("Play", &MainMenu::Play)
        .handler("BackToMain", &MainMenu::BackToMain)
        .handler("Select", &MainMenu::Select)
        .handler("BackToMode", &MainMenu::BackToMode)
        .handler("EasyMode", &MainMenu::EasyMode)
        .handler("HardMode", &MainMenu::HardMode)
        .handler("BakToLevel", &MainMenu::BakToLevel)
        .handler("Next", &MainMenu::Next)
        .handler("Previous", &MainMenu::Previous)
        .handler("Exit", &MainMenu::Exit)
        .handler("Rate", &MainMenu::Rate)
        .handler("No", &MainMenu::No)
        .handler("welcomePanelOff", &MainMenu::welcomePanelOff)
        .handler("Yes", &MainMenu::Yes)
        .handler("rateus", &MainMenu::rateus)
        .handler("More", &MainMenu::More)
        .check(&check);
}

void MainMenu::onStart() {
    // A paused level leaves the time scale near 0.
    platform::Time::setTimeScale(1.0f);

    // The stored flag decides the bonus. While it is 0 or missing, 500 coins are credited and the
    // flag becomes 1; later visits find 1 and only close the panel. Crediting without setting the
    // flag would pay again on the next visit.
    if (PrefStore::getInt(keys::WelcomeReward, 0) != 0) {
        setActive(welcomePanel, false);
    } else {
        setActive(welcomePanel, true);
        kTotalCoins.credit(kWelcomeBonus);
        PrefStore::setInt(keys::WelcomeReward, 1);
    }

    // Must follow the credit, so that a first visit shows the bonus at once: a balance of 120
    // appears as 620.
    setText(totalCoins, std::to_string(kTotalCoins.balance()));

    // Returning from a level skips the main panel: Panel_Next 1 opens the easy page and 2 the hard
    // one. Any other value, including the default 0, leaves the main panel showing.
    if (GameplayNew::isNext && !GameplayNew::isPaused) {
        if (PrefStore::getInt(keys::Panel_Next, 0) == 1) {
            setActive(levelselection_Easy, true);
            setActive(mainmenu, false);
        }
        if (PrefStore::getInt(keys::Panel_Next, 0) == 2) {
            setActive(levelselection_Hard, true);
            setActive(mainmenu, false);
        }
    }
}

void MainMenu::Play() {
    setActive(carselection, true);
    setActive(mainmenu, false);
}

void MainMenu::BackToMain() {
    setActive(carselection, false);
    setActive(mainmenu, true);
}

void MainMenu::Select() {
    setActive(modeselection, true);
    setActive(carselection, false);
}

void MainMenu::BackToMode() {
    setActive(modeselection, false);
    setActive(carselection, true);
}

void MainMenu::EasyMode() {
    setActive(levelselection_Easy, true);
    setActive(modeselection, false);
}

void MainMenu::HardMode() {
    setActive(levelselection_Hard, true);
    setActive(modeselection, false);
}

// Both level pages are closed because nothing remembers which difficulty was chosen.
void MainMenu::BakToLevel() {
    setActive(modeselection, true);
    setActive(levelselection_Easy, false);
    setActive(levelselection_Hard, false);
}

// Both level pages flip together, so they always show the same page number.
void MainMenu::Next() {
    setActive(page2_easy, true);
    setActive(page2_hard, true);
    setActive(page1_easy, false);
    setActive(page1_hard, false);
}

void MainMenu::Previous() {
    setActive(page1_easy, true);
    setActive(page1_hard, true);
    setActive(page2_easy, false);
    setActive(page2_hard, false);
}

// Only asks for confirmation; the application ends in Yes, and No leads back.
void MainMenu::Exit() {
    setActive(exitmenue, true);
    setActive(mainmenu, false);
}

void MainMenu::Rate() {
    setActive(rateusPanel, true);
    setActive(mainmenu, false);
}

// Serves the exit and the rating panel alike. Closing both means it need not know which one was
// open.
void MainMenu::No() {
    setActive(mainmenu, true);
    setActive(exitmenue, false);
    setActive(rateusPanel, false);
}

// onStart opens this panel without closing the main one, so nothing has to be reopened here.
void MainMenu::welcomePanelOff() {
    setActive(welcomePanel, false);
}

void MainMenu::Yes() {
    platform::App::quit();
}

// Missing links and an address that comes back empty both end as an empty url, so one test covers
// the two cases. No panel is switched, so the rating panel stays as it was.
void MainMenu::rateus() {
    const std::optional<StoreLinks> links = StoreLinks::load();
    const std::string url = links ? links->pageUrl("store/apps/details", links->packageId) : "";
    if (url.empty()) {
        platform::Log::warning("rateus: no store page configured in Resources/links.json");
        return;
    }
    platform::App::openUrl(url);
}

// This flow configures no page for More; an empty address is no page to open.
void MainMenu::More() {}

} // namespace carpark
