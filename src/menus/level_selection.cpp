#include "menus/level_selection.h"

#include "ads/ads_manager.h"
#include "prefs/preference_keys.h"

#include "platform/log.h"
#include "platform/pref_store.h"

#include <string>

namespace carpark {

namespace keys = preference_keys;

namespace {
using platform::PrefStore;
} // namespace

// The marks, panels and the loading bar are switched without looking, and the control
// buttons load "GamePlay" by name.
static void check(const LevelSelection& page, platform::CheckReport& report) {
    const platform::SceneObject& self = page.object();
    auto need = [&](bool set, const std::string& field) {
        if (!set) {
            report.problem(self, "LevelSelection." + field + " is empty");
        }
    };
    need(bool(page.loadingPanel), "loadingPanel");
    need(bool(page.loadingFiller), "loadingFiller");
    need(bool(page.controlsPanel), "controlsPanel");
    const std::array<const platform::Ref<platform::SceneObject>*, 18> marks{
        &page.l1,  &page.l2,  &page.l3,  &page.l4,  &page.l5,  &page.l6,
        &page.l7,  &page.l8,  &page.l9,  &page.l10, &page.l11, &page.l12,
        &page.l13, &page.l14, &page.l15, &page.l16, &page.l17, &page.l18};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        need(bool(*marks[i]), "l" + std::to_string(i + 1));
    }
    if (platform::Scenes::indexOf("GamePlay") < 0) {
        report.problem(self, "no scene \"GamePlay\" in the build list: the control buttons "
                             "load it");
    }
}

void LevelSelection::describe(platform::TypeBuilder<LevelSelection>& t) {
    using L = LevelSelection;
    t.field("loadingPanel", &L::loadingPanel)
        .field("loadingFiller", &L::loadingFiller)
        .field("controlsPanel", &L::controlsPanel)
        .field("l1", &L::l1)
        .field("l2", &L::l2)
        .field("l3", &L::l3)
        .field("l4", &L::l4)
        .field("l5", &L::l5)
        .field("l6", &L::l6)
        .field("l7", &L::l7)
        .field("l8", &L::l8)
        .field("l9", &L::l9)
        .field("l10", &L::l10)
        .field("l11", &L::l11)
        .field("l12", &L::l12)
        .field("l13", &L::l13)
        .field("l14", &L::l14)
        .field("l15", &L::l15)
        .field("l16", &L::l16)
        .field("l17", &L::l17)
        .field("l18", &L::l18)
        .handler("selectLevel", &L::selectLevel)
        .handler("selectLevelHard", &L::selectLevelHard)
        .handler("backControl", &L::backControl)
        .handler("steeringControl", &L::steeringControl)
        .handler("buttonsControl", &L::buttonsControl)
        .handler("tiltControl", &L::tiltControl)
        .handler("LevelChker", &L::LevelChker)
        .check(&check);
}

void LevelSelection::onStart() {
    instance = this;
    LevelChker();
}

void LevelSelection::onStep() {
    if (!asyncLevel) {
        return;
    }
    platform::Image* filler = loadingFiller.get();
    if (!filler) {
        platform::Log::info("Async not loaded!");
        return;
    }
    filler->setFillAmount(asyncLevel->progress());
}

const platform::Ref<platform::SceneObject>& LevelSelection::mark(int number) const {
    static const platform::Ref<platform::SceneObject> kNone;
    const std::array<const platform::Ref<platform::SceneObject>*, 18> marks{
        &l1,  &l2,  &l3,  &l4,  &l5,  &l6,  &l7,  &l8,  &l9,
        &l10, &l11, &l12, &l13, &l14, &l15, &l16, &l17, &l18};
    if (number < 1 || number > 18) {
        return kNone;
    }
    return *marks[static_cast<std::size_t>(number - 1)];
}

void LevelSelection::LevelChker() {
    // Only the value 1 means done; marks are hidden here, never shown.
    for (int n = 1; n <= 9; ++n) {
        if (PrefStore::getInt(keys::CurrentLevel_Easy_DoneN(n), 0) == 1) {
            setActive(mark(n), false);
        }
    }
    for (int n = 1; n <= 9; ++n) {
        if (PrefStore::getInt(keys::CurrentLevel_Hard_DoneN(n), 0) == 1) {
            setActive(mark(n + 9), false);
        }
    }
}

void LevelSelection::selectLevel(int levelNo) {
    PrefStore::setInt(keys::CurrentLevel_Easy, levelNo);
    PrefStore::setInt(keys::Difficulty, 1);
    setActive(controlsPanel, true);
}

void LevelSelection::selectLevelHard(int levelno) {
    PrefStore::setInt(keys::CurrentLevel_Hard, levelno);
    PrefStore::setInt(keys::Difficulty, 2);
    setActive(controlsPanel, true);
}

void LevelSelection::backControl() {
    setActive(controlsPanel, false);
}

void LevelSelection::steeringControl() {
    startLevel(keys::values::Steering);
}
void LevelSelection::buttonsControl() {
    startLevel(keys::values::Button);
}
void LevelSelection::tiltControl() {
    startLevel(keys::values::Tilt);
}

void LevelSelection::startLevel(std::string_view control) {
    setActive(loadingPanel, true);
    PrefStore::setString(keys::Control, control);
    startSequence(Loading("GamePlay"));
    // In the same frame as the load; whether an advert shows is the façade's business.
    AdsManager::Instance().ShowInterstitial();
}

platform::Sequence LevelSelection::Loading(std::string LevelName) {
    asyncLevel = platform::Scenes::loadAsync(LevelName);
    asyncLevel->setAllowActivation(true);
    co_await platform::WaitLoad{*asyncLevel};
}

} // namespace carpark
