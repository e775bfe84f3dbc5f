#pragma once
// The career menu's record of scene references, filled once at menu start from the fixed
// layout (FunctionalityHelper::Get_Refrences) and shared through Instance.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <optional>
#include <vector>

namespace carpark {

class Settings;

class DataLoader : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<DataLoader>& t);

    /// The live record; empty once the menu scene is gone.
    static platform::Ref<DataLoader> Instance;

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

    void onCreate() override;
    void onDestroy() override;

    /// The car on display, or null when the index names no car.
    platform::SceneObject* currentCar() const;
};

/// The configuration record, or a record of defaults (every page off, no levels) while the
/// resource is missing: the menu then shows what it can instead of failing.
const Settings& menuSettings();

} // namespace carpark
