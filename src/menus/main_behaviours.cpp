/*
 * Runs the career menu: browsing and buying cars, moving between pages, switching sound, and
 * loading the level scene behind a progress bar. The working state lives in the DataLoader record
 * (pages, cars, current car index, running load), while choices and unlocks go to PrefStore.
 * Handlers that need the record return quietly when there is none. The way forward is car, mode,
 * level, control; settings can skip the first two pages, and a mode whose name contains "End"
 * skips the level page. StoreControl starts the load and EndWait lets it finish.
 */
#include "menus/main_behaviours.h"

#include "ads/reward_system.h"
#include "garage/vehicle_customizations.h"
#include "menus/data_loader.h"
#include "menus/purchase_dialog.h"
#include "menus/store_links.h"
#include "prefs/coins.h"
#include "prefs/preference_keys.h"
#include "prefs/settings.h"

#include "platform/app.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <cmath>

namespace carpark {

namespace keys = preference_keys;
using platform::PrefStore;
using platform::SceneObject;

platform::Ref<MainBehaviours> MainBehaviours::Instance;

namespace {

// Null while no DataLoader is live, so callers test the result, and the sequences fetch it again
// after a wait instead of keeping the pointer.
DataLoader* record() {
    return DataLoader::Instance.get();
}

void show(const platform::Ref<SceneObject>& o, bool active) {
    setActive(o, active);
}

platform::Text* labelOf(const SceneObject* o) {
    return o ? o->getComponentInChildren<platform::Text>(true) : nullptr;
}

/// The select button's label: its child "Text".
platform::Text* selectLabel(const DataLoader& d) {
    // A missing button, child or Text gives null. SaveSelectedVehicleAndAds takes that like "Buy"
    // and opens the purchase dialog.
    SceneObject* b = d.SelectButton.get();
    SceneObject* t = b ? b->findChild("Text") : nullptr;
    return t ? t->getComponent<platform::Text>() : nullptr;
}

void setInfo(const DataLoader& d, std::string text) {
    // The price line's plate shows only under a price.
    if (platform::Text* t = d.InfoText.get()) {
        if (auto* plate = t->object().getComponent<platform::Image>()) {
            plate->setEnabled(!text.empty());
        }
    }
    // The text is moved only here, after the plate above has tested it for being empty.
    setText(d.InfoText, std::move(text));
}

bool contains(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

} // namespace

void MainBehaviours::describe(platform::TypeBuilder<MainBehaviours>& t) {
    t.handler("CarSelectionInitialize", &MainBehaviours::CarSelectionInitialize)
        .handler("CarsLocker", &MainBehaviours::CarsLocker)
        .handler("HideInactiveCarsAndShowActiveOnly",
                 &MainBehaviours::HideInactiveCarsAndShowActiveOnly)
        .handler("Next", &MainBehaviours::Next)
        .handler("Previous", &MainBehaviours::Previous)
        .handler("HideNextPreviousButton", &MainBehaviours::HideNextPreviousButton)
        .handler("SaveSelectedVehicleAndAds", &MainBehaviours::SaveSelectedVehicleAndAds)
        .handler("UnlockCarViaCoin", &MainBehaviours::UnlockCarViaCoin)
        .handler("Play", &MainBehaviours::Play)
        .handler("More", &MainBehaviours::More)
        .handler("RateUs", &MainBehaviours::RateUs)
        .handler("AudioControl", &MainBehaviours::AudioControl)
        .handler("ModeSelection_Back", &MainBehaviours::ModeSelection_Back)
        .handler("SaveSelectedLevel", &MainBehaviours::SaveSelectedLevel)
        .handler("LevelSelection_Back", &MainBehaviours::LevelSelection_Back)
        .handler("StoreControl", &MainBehaviours::StoreControl)
        .handler("ControlSelection_Back", &MainBehaviours::ControlSelection_Back)
        .handler("Exit", &MainBehaviours::Exit)
        .handler("SaveMode", &MainBehaviours::SaveMode)
        .handler("Locker", &MainBehaviours::Locker);
}

void MainBehaviours::onCreate() {
    Instance = this;
}

// If another instance has already registered itself in onCreate, Instance points to that one and
// must survive the end of this one.
void MainBehaviours::onDestroy() {
    if (Instance.get() == this) {
        Instance.reset();
    }
}

// ---- cars ----------------------------------------------------------------------------------

int MainBehaviours::carPrice(int index) {
    // Only cars 1 to 4 have a price. HideInactiveCarsAndShowActiveOnly repeats that range for its
    // price line, so another priced car needs a change in both places.
    switch (index) {
    case 1:
        return 1500;
    case 2:
        return 2000;
    case 3:
        return 3500;
    case 4:
        return 5000;
    default:
        return 0;
    }
}

int MainBehaviours::CarPrice() const {
    const DataLoader* d = record();
    return d ? carPrice(d->CurrentActiveCarIndex) : 0;
}

// Car 0 is owned without a stored entry; for the others any non-empty string counts, whatever it
// says.
bool MainBehaviours::carOwned(int index) const {
    return index == 0 || !PrefStore::getString(keys::vehicleUnlocked(index), "").empty();
}

void MainBehaviours::CarSelectionInitialize() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    // With 5 cars a stored 7 becomes 4. With no cars the upper limit is held at 0, because
    // std::clamp requires a high bound that is not below the low one.
    int n = static_cast<int>(d->Cars.size());
    // A stored index past the cars (fewer cars in a newer build) falls back to the last one.
    int c = std::clamp(PrefStore::getInt(keys::Vehicle, 0), 0, std::max(n - 1, 0));
    // The index has to be in the record before currentCar and CarsLocker run, as CarsLocker reads
    // it from there.
    d->CurrentActiveCarIndex = c;
    if (SceneObject* car = d->currentCar()) {
        car->setActive(true);
    }
    CarsLocker();
    if (c == 0) {
        setInfo(*d, "");
    }
}

void MainBehaviours::CarsLocker() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    int c = d->CurrentActiveCarIndex;
    int n = static_cast<int>(d->Cars.size());
    // Also catches an empty car list, where the index is 0 and n is 0.
    if (c < 0 || c >= n) {
        return;
    }
    bool owned = carOwned(c);
    // The label doubles as state: SaveSelectedVehicleAndAds and HideNextPreviousButton compare it
    // with "Select" to tell an owned car from one for sale. A change of wording or a translation
    // must reach those comparisons too.
    if (platform::Text* label = selectLabel(*d)) {
        label->fontSize = 30;
        label->text = owned ? "Select" : "Buy";
    }
    SceneObject* page = d->CarSelection.get();
    SceneObject* custom = page ? page->findChild("Customizations") : nullptr;
    // The customization controls stay visible for a car not yet owned, but are faded and take no
    // input.
    if (auto* group = custom ? custom->getComponent<platform::CanvasGroup>() : nullptr) {
        group->alpha = owned ? 1.0f : 0.6f;
        group->interactable = owned;
    }
}

void MainBehaviours::HideInactiveCarsAndShowActiveOnly() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    int c = d->CurrentActiveCarIndex;
    for (std::size_t i = 0; i < d->Cars.size(); ++i) {
        if (static_cast<int>(i) != c) {
            show(d->Cars[i], false);
        }
    }
    if (SceneObject* car = d->currentCar()) {
        car->setActive(true);
    }
    // The price is written for owned cars 1 to 4 as well. HideNextPreviousButton empties the line
    // when the label reads "Select", so it has to run after this method for that to show. An index
    // above 4 leaves the line as it was.
    if (c == 0) {
        setInfo(*d, "");
    } else if (c >= 1 && c <= 4) {
        setInfo(*d, "Buy For " + std::to_string(carPrice(c)) + " Coins");
    }
}

void MainBehaviours::browse(int step) {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    int n = static_cast<int>(d->Cars.size());
    // A reference, so the steps below change the record that the methods called afterwards read.
    int& c = d->CurrentActiveCarIndex;
    // Browsing stops at the ends and does not wrap: with 5 cars, a step forward from index 4 stays
    // at 4. The page is refreshed even then.
    if (step > 0 && c < n - 1) {
        ++c;
    } else if (step < 0 && c > 0) {
        --c;
    }
    CarsLocker();
    HideInactiveCarsAndShowActiveOnly();
    // Comes last, when the index and the visible car are already the new ones. A scene without the
    // garage component skips it.
    if (Vehicle_Customizations* garage = Vehicle_Customizations::Instance.get()) {
        garage->SetValues();
    }
}

void MainBehaviours::Next() {
    browse(1);
}

void MainBehaviours::Previous() {
    browse(-1);
}

void MainBehaviours::HideNextPreviousButton() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    platform::Text* label = selectLabel(*d);
    if (label && label->text == "Select") {
        setInfo(*d, "");
    }
    // With 5 cars, index 0 hides Previous and index 4 hides Next. The count is a signed int so
    // that an empty list gives 0 < -1, which is false, and hides both; an unsigned n - 1 would
    // wrap to a huge number.
    int c = d->CurrentActiveCarIndex;
    int n = static_cast<int>(d->Cars.size());
    if (SceneObject* page = d->CarSelection.get()) {
        if (SceneObject* next = page->findChild("Next")) {
            next->setActive(c < n - 1);
        }
        if (SceneObject* previous = page->findChild("Previous")) {
            previous->setActive(c > 0);
        }
    }
}

void MainBehaviours::SaveSelectedVehicleAndAds() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    platform::Text* label = selectLabel(*d);
    if (label && label->text == "Select") {
        // Of the methods here only this one stores the chosen car, and only under a "Select"
        // label, so browsing past a car or looking at one for sale leaves the saved choice alone.
        PrefStore::setInt(keys::Vehicle, d->CurrentActiveCarIndex);
        show(d->StaticCamera, false);
        show(d->DynamicCamera, true);
        show(d->CarSelection, false);
        show(menuSettings().UseModeSelection ? d->ModeSelection : d->LevelSelection, true);
        return;
    }
    // Reached with "Buy" or with no label at all. This only asks; the coins are taken in
    // UnlockCarViaCoin.
    SceneObject* car = d->currentCar();
    show(d->CarConfirmation, true);
    setDialogMessage(d->CarConfirmation, "You want to unlock " +
                                             (car ? car->name() : std::string()) + " for " +
                                             std::to_string(CarPrice()) + " ?");
}

void MainBehaviours::UnlockCarViaCoin() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    int c = d->CurrentActiveCarIndex;
    SceneObject* car = d->currentCar();
    // Car 0 is free and an owned car is not sold again: a confirm pressed twice charges once.
    if (!car || carOwned(c)) {
        CarsLocker();
        return;
    }
    int price = CarPrice();
    // A false result ends the purchase before anything is unlocked or charged here.
    if (!openPurchaseResult(d->CarResult, kCareerCoins, price)) {
        return;
    }
    // The unlock is stored under the car's own index before the charge is made, and carOwned finds
    // it from then on, which is what stops a second confirm.
    PrefStore::setString(keys::vehicleUnlocked(c), keys::values::Unlocked);
    const bool saved = chargeAndSave(kCareerCoins, price, d->CarResult);
    // Has to follow the unlock entry, which it reads again to turn "Buy" into "Select" and to
    // enable the customization controls.
    CarsLocker();
    if (saved) {
        setDialogMessage(d->CarResult, car->name() + " Unlocked Successfully");
    }
}

// ---- pages ---------------------------------------------------------------------------------

void MainBehaviours::Play() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    const Settings& s = menuSettings();
    show(d->MainMenu, false);
    // The first page in use wins, in the order car, mode, level. The car page also needs the
    // static camera; SaveSelectedVehicleAndAds switches back to the dynamic one on leaving.
    if (s.UseCarSelection) {
        show(d->CarSelection, true);
        show(d->StaticCamera, true);
        show(d->DynamicCamera, false);
    } else if (s.UseModeSelection) {
        show(d->ModeSelection, true);
    } else {
        show(d->LevelSelection, true);
    }
}

void MainBehaviours::More() {
    const std::optional<StoreLinks> links = StoreLinks::load();
    const std::string url = links ? links->pageUrl("store/apps/developer", links->developerId) : "";
    // Missing links and an empty address both end here, so openUrl is never called with an empty
    // string.
    if (url.empty()) {
        platform::Log::warning("More: no developer page configured in Resources/links.json");
        return;
    }
    platform::App::openUrl(url);
}

void MainBehaviours::RateUs() {
    // With a connection, the stored Rate entry makes StartWait go to the main menu from then on
    // instead of offering the rate dialogue. Without one nothing is stored, so the dialogue can
    // come up again.
    if (platform::App::reachability() != platform::Reachability::NotReachable) {
        PrefStore::setString(keys::Rate, keys::values::Hide);
    } else if (DataLoader* d = record()) {
        show(d->NoInternet, true);
    }
}

void MainBehaviours::AudioControl() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    platform::UiSystem* ui = platform::UiSystem::current();
    SceneObject* pressed = ui ? ui->selectedObject() : nullptr;
    // The label of the pressed button decides; with nothing selected, the Sound button of the
    // record stands in for it.
    platform::Text* pressedLabel = labelOf(pressed ? pressed : d->Sound.get());
    platform::Text* soundLabel = labelOf(d->Sound.get());
    // The label tells the present state, not the action: "Sound On" means a press pauses the
    // audio. Any other text, or no label, switches sound on. StartWait writes the same two texts,
    // so they must stay equal.
    if (pressedLabel && pressedLabel->text == "Sound On") {
        platform::Audio::setPaused(true);
        if (soundLabel) {
            soundLabel->text = "Sound Off";
        }
        PrefStore::setString(keys::Audio, keys::values::Off);
    } else {
        if (soundLabel) {
            soundLabel->text = "Sound On";
        }
        platform::Audio::setPaused(false);
        PrefStore::setString(keys::Audio, keys::values::On);
    }
}

void MainBehaviours::ModeSelection_Back() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    // The level page is not involved: back from modes leads to the cars if that page is in use,
    // otherwise to the main menu.
    if (menuSettings().UseCarSelection) {
        show(d->CarSelection, true);
        show(d->ModeSelection, false);
    } else {
        show(d->ModeSelection, false);
        show(d->MainMenu, true);
    }
}

void MainBehaviours::SaveSelectedLevel() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    // Once a level is loading, a later level press must not change which level it plays.
    if (d->load) {
        return;
    }
    // The level is stored as the name that pressedName returns, not as a number, so what is saved
    // depends on how the buttons are named.
    PrefStore::setString(keys::Level, pressedName());
    show(d->LevelSelection, false);
    show(d->ControlSelection, true);
}

void MainBehaviours::LevelSelection_Back() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    const Settings& s = menuSettings();
    // Mode is tested before car, the reverse of Play, because going back must reach the nearest
    // earlier page: with both in use that is the mode page.
    if (s.UseModeSelection) {
        show(d->ModeSelection, true);
    } else if (s.UseCarSelection) {
        show(d->CarSelection, true);
    } else {
        show(d->MainMenu, true);
    }
    show(d->LevelSelection, false);
}

void MainBehaviours::StoreControl() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    // The loading screen already hands over to the level: a second press starts nothing.
    if (d->load) {
        return;
    }
    PrefStore::setString(keys::ControlType, pressedName());
    show(d->ControlSelection, false);
    show(d->EndLoading, true);
    // The load is kept in the record, where it also serves as the guard that makes this method and
    // SaveSelectedLevel ignore later presses.
    d->load = platform::Scenes::loadAsync(1);
    // Holds the new scene back until EndWait has seen the progress reach 0.9 and allows it.
    d->load->setAllowActivation(false);
    startSequence(EndWait());
}

platform::Sequence MainBehaviours::EndWait() {
    co_await platform::WaitSeconds{0.3};
    for (;;) {
        // Fetched anew on each pass, since the record may have gone during the wait; the loop then
        // ends instead of using a stale pointer.
        DataLoader* d = record();
        if (!d || !d->load || d->load->isDone()) {
            break;
        }
        float p = d->load->progress();
        if (platform::Image* bar = d->LoadingBar.get()) {
            // Progress is scaled so that 0.9 fills the bar: 0.45 gives half.
            bar->setFillAmount(p / 0.9f);
        }
        // The text uses the unscaled progress, cut to a whole number: 0.5 shows "50%" while the
        // bar is already at about 0.56. From 0.9 on it stays at "99%" until the load is done and
        // the loop ends.
        if (p < 0.9f) {
            setText(d->LoadingBarTex, std::to_string(static_cast<int>(p * 100.0f)) + "%");
        } else {
            setText(d->LoadingBarTex, "99%");
            d->load->setAllowActivation(true);
        }
        co_await platform::NextFrame{};
    }
}

void MainBehaviours::ControlSelection_Back() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    // Mirrors SaveMode: an "End" mode never passed through the level page, so back returns to the
    // modes. The match is case-sensitive and finds "End" anywhere in the name.
    if (contains(PrefStore::getString(keys::Mode, ""), "End")) {
        show(d->ModeSelection, true);
        show(d->ControlSelection, false);
    } else {
        show(d->ControlSelection, false);
        show(d->LevelSelection, true);
    }
}

void MainBehaviours::Exit() {
    platform::App::quit();
}

void MainBehaviours::SaveMode() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    // Stored before the page is chosen, because the test below reads the mode back from PrefStore.
    PrefStore::setString(keys::Mode, pressedName());
    show(d->ModeSelection, false);
    show(contains(PrefStore::getString(keys::Mode, ""), "End") ? d->ControlSelection
                                                               : d->LevelSelection,
         true);
}

void MainBehaviours::Locker() {
    DataLoader* d = record();
    if (!d) {
        return;
    }
    for (std::size_t j = 0; j < d->Levels.size(); ++j) {
        SceneObject* b = d->Levels[j].get();
        // Empty entries are skipped but keep their place, since the position gives the level
        // number.
        if (!b) {
            continue;
        }
        // Entry j stands for level j + 2: entry 0 is level 2 and entry 13 is level 15. Level 1 has
        // no entry and is never locked here. Any non-empty stored string opens a level.
        bool open = !PrefStore::getString(keys::levelUnlocked(static_cast<int>(j) + 2), "").empty();
        if (auto* button = b->getComponent<platform::Button>()) {
            button->interactable = open;
        }
        // The padlock drawn over a locked button, where the scene has one.
        if (SceneObject* lock = b->findChild("Lock")) {
            lock->setActive(!open);
        }
    }
}

platform::Sequence MainBehaviours::StartWait() {
    if (DataLoader* d = record()) {
        platform::Text* label = labelOf(d->Sound.get());
        // A missing entry counts as on, so a first start plays sound. The label and the audio are
        // set together, because AudioControl later takes the label for the current state.
        if (PrefStore::getString(keys::Audio, keys::values::On) == keys::values::On) {
            if (label) {
                label->text = "Sound On";
            }
            platform::Audio::setPaused(false);
        } else {
            if (label) {
                label->text = "Sound Off";
            }
            platform::Audio::setPaused(true);
        }
    }
    co_await platform::WaitSeconds{0.001};
    // The record is looked up again because it may have gone during the wait.
    DataLoader* d = record();
    if (!d) {
        co_return;
    }
    // A stored Rate entry settles it without a draw. Otherwise an odd number, say 37, also leads
    // to the main menu, while an even one such as 42 goes on to the tests below.
    if (!PrefStore::getString(keys::Rate, "").empty() || platform::Random::range(5, 100) % 2 == 1) {
        show(d->MainMenu, true);
    } else if (PrefStore::getString(keys::NotFirst, "").empty()) {
        show(d->MainMenu, true);
        // Marks the first start that gets this far, so a later one can reach the dialogue. A start
        // that drew an odd number does not set it.
        PrefStore::setString(keys::NotFirst, keys::values::NotFirstValue);
    } else if (PrefStore::hasKey(keys::ShowRate)) {
        // The dialogue takes the place of the main menu, which is not shown in this branch. It
        // needs the ShowRate key to exist; its value does not matter.
        show(d->RateUsDialoge, true);
    } else {
        show(d->MainMenu, true);
    }
}

} // namespace carpark
