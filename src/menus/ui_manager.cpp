/*
 * Builds the career menu on one object when it is created: the companion components are added
 * first, then references, listeners, skins and locks follow in that order. After that it only
 * keeps the car page's arrows up to date.
 */
#include "menus/ui_manager.h"

#include "menus/customization_helper.h"
#include "menus/data_loader.h"
#include "menus/functionality_helper.h"
#include "menus/main_behaviours.h"
#include "prefs/settings.h"

#include "platform/app.h"
#include "platform/time.h"

namespace carpark {

static void check(const UI_Manager& m, platform::CheckReport& report) {
    const Settings* s = Settings::Instance();
    // The layout check needs the level count, so it cannot run without the settings.
    if (!s) {
        report.problem(m.object(), "Resources/Settings.json is missing or bad");
        return;
    }
    FunctionalityHelper::checkLayout(m.object(), s->TotalLevels, report);
}

void UI_Manager::describe(platform::TypeBuilder<UI_Manager>& t) {
    t.check(&check);
}

void UI_Manager::onCreate() {
    platform::App::setSleepTimeout(-1);
    // Time may have been slowed or stopped before this menu opened.
    platform::Time::setTimeScale(1.0f);
    Initialize();
    // Comes after Initialize(), which adds the component that this start-up sequence belongs to.
    if (MainBehaviours* m = MainBehaviours::Instance.get()) {
        startSequence(m->StartWait());
    }
}

void UI_Manager::Initialize() {
    platform::SceneObject& self = object();
    self.addComponent<DataLoader>();
    auto& helper = self.addComponent<FunctionalityHelper>();
    auto& skin = self.addComponent<CustomizationHelper>();
    auto& menu = self.addComponent<MainBehaviours>();
    // The references are gathered before the listeners that are attached to them.
    helper.Get_Refrences();
    helper.Add_Listeners();
    const Settings& s = menuSettings();
    if (s.SingleSpriteMode) {
        skin.SetSingleSprite();
    }
    if (s.SingleFontMode) {
        skin.SetSingleFont();
    }
    if (s.UseCarSelection) {
        menu.CarSelectionInitialize();
    }
    if (s.LockLevels) {
        menu.Locker();
    }
    if (DataLoader* d = DataLoader::Instance.get()) {
        if (platform::SceneObject* cam = d->StaticCamera.get()) {
            cam->setActive(false);
        }
    }
    m_refreshCarPage = s.UseCarSelection || s.UseModeSelection;
}

void UI_Manager::onFrame() {
    if (!m_refreshCarPage) {
        return;
    }
    DataLoader* d = DataLoader::Instance.get();
    MainBehaviours* m = MainBehaviours::Instance.get();
    // Hides arrows only while the car page is really on screen.
    if (d && m && d->CarSelection && d->CarSelection->activeInHierarchy()) {
        m->HideNextPreviousButton();
    }
}

} // namespace carpark
