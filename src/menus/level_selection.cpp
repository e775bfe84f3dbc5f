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

// The marks, panels and the loading bar (required fields) are switched without looking, and
// the control buttons load "GamePlay" by name.
static void check(const LevelSelection& page, platform::CheckReport& report) {
    const platform::SceneObject& self = page.object();
    if (platform::Scenes::indexOf("GamePlay") < 0) {
        report.problem(self, "no scene \"GamePlay\" in the build list: the control buttons "
                             "load it");
    }
}

void LevelSelection::describe(platform::TypeBuilder<LevelSelection>& t) {
    using L = LevelSelection;
    t.required("loadingPanel", &L::loadingPanel)
        .required("loadingFiller", &L::loadingFiller)
        .required("controlsPanel", &L::controlsPanel)
        .required("l1", &L::l1)
        .required("l2", &L::l2)
        .required("l3", &L::l3)
        .required("l4", &L::l4)
        .required("l5", &L::l5)
        .required("l6", &L::l6)
        .required("l7", &L::l7)
        .required("l8", &L::l8)
        .required("l9", &L::l9)
        .required("l10", &L::l10)
        .required("l11", &L::l11)
        .required("l12", &L::l12)
        .required("l13", &L::l13)
        .required("l14", &L::l14)
        .required("l15", &L::l15)
        .required("l16", &L::l16)
        .required("l17", &L::l17)
        .required("l18", &L::l18)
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
    // Once a level is loading, a late press must not change which level it plays.
    if (asyncLevel) {
        return;
    }
    PrefStore::setInt(keys::CurrentLevel_Easy, levelNo);
    PrefStore::setInt(keys::Difficulty, 1);
    setActive(controlsPanel, true);
}

void LevelSelection::selectLevelHard(int levelno) {
    if (asyncLevel) {
        return;
    }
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
    // A second press before the level replaces the menu (another finger, a key) must neither
    // load it again nor change the scheme it plays with.
    if (asyncLevel) {
        return;
    }
    setActive(loadingPanel, true);
    m_bannerCover.cover();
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
