#pragma once
// The career menu's record of scene references, filled once at menu start from the fixed
// layout (FunctionalityHelper::Get_Refrences) and shared through Instance.
//
// The garage panel and the level's flare zones read the record too. Everything they use is
// inline here, so they include this header without linking the menus (which link them).
#include "prefs/settings.h"

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <optional>
#include <string>
#include <vector>

namespace carpark {

class DataLoader : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<DataLoader>& t);

    /// The live record; empty once the menu scene is gone.
    static inline platform::Ref<DataLoader> Instance;

    platform::Ref<platform::SceneObject> StaticCamera, DynamicCamera;
    platform::Ref<platform::SceneObject> MainMenu, CarSelection, ModeSelection, LevelSelection,
        ControlSelection, ExitMenu, Store, RateUsDialoge, EndLoading;
    platform::Ref<platform::SceneObject> Sound;
    platform::Ref<platform::Image> LoadingBar;
    platform::Ref<platform::Text> LoadingBarTex;
    std::optional<platform::AsyncLoad> load;
    int CurrentActiveCarIndex = 0;
    platform::Ref<platform::SceneObject> SelectButton;
    platform::Ref<platform::Text> InfoText;
    platform::Ref<platform::SceneObject> NoInternet;
    std::vector<platform::Ref<platform::SceneObject>> Cars;
    platform::Ref<platform::SceneObject> CarConfirmation, CarResult;
    /// Entry j is the button of level j + 2.
    std::vector<platform::Ref<platform::SceneObject>> Levels;

    // Defined here, so that the class has no out-of-line virtual function: its type
    // information is then emitted wherever it is used, and readers outside the menus need not
    // link the menus.
    void onCreate() override { Instance = this; }
    void onDestroy() override {
        if (Instance.get() == this) {
            Instance.reset();
        }
    }

    /// The car on display, or null when the index names no car.
    platform::SceneObject* currentCar() const {
        if (CurrentActiveCarIndex < 0 ||
            static_cast<std::size_t>(CurrentActiveCarIndex) >= Cars.size()) {
            return nullptr;
        }
        return Cars[static_cast<std::size_t>(CurrentActiveCarIndex)].get();
    }
};

/// The configuration record, or a record of defaults (every page off, no levels) while the
/// resource is missing: the menu then shows what it can instead of failing.
inline const Settings& menuSettings() {
    if (const Settings* s = Settings::Instance()) {
        return *s;
    }
    static const Settings defaults;
    return defaults;
}

/// The name of the button the current click came from (the selected UI object), or empty:
/// choices made by one of several buttons are read from it.
inline std::string pressedName() {
    platform::UiSystem* ui = platform::UiSystem::current();
    platform::SceneObject* o = ui ? ui->selectedObject() : nullptr;
    return o ? o->name() : std::string();
}

} // namespace carpark
