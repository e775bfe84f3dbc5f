#pragma once
// The career menu's record of scene references, filled once at menu start from the fixed
// layout (FunctionalityHelper::Get_Refrences) and shared through Instance. It is also the menu's
// car showcase, through which the garage panel and the level's flare zones, below the menus,
// reach the car on display.
#include "prefs/car_showcase.h"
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

class DataLoader : public CarShowcase {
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

    void onCreate() override;
    void onDestroy() override;

    int shownCarIndex() const override { return CurrentActiveCarIndex; }
    platform::SceneObject* shownCar() const override { return currentCar(); }
    /// The car on display, or null when the index names no car.
    platform::SceneObject* currentCar() const {
        if (CurrentActiveCarIndex < 0 ||
            static_cast<std::size_t>(CurrentActiveCarIndex) >= Cars.size()) {
            return nullptr;
        }
        return Cars[static_cast<std::size_t>(CurrentActiveCarIndex)].get();
    }
};

using platform::pressedName;

} // namespace carpark
