#pragma once
// Career modes and levels for coins: which modes are locked, the mode and level purchase
// dialogs, and a second handler for the mode buttons.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"

#include <string>
#include <string_view>
#include <vector>

namespace carpark {

class ModesSystem : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<ModesSystem>& t);

    platform::Ref<platform::SceneObject> ModeSelection;
    std::vector<platform::Ref<platform::SceneObject>> Modes;
    std::vector<platform::Ref<platform::SceneObject>> UnlockButtons;
    platform::Ref<platform::SceneObject> ModeConfirmationDialog;
    platform::Ref<platform::SceneObject> ModeResultDialog;
    platform::Ref<platform::SceneObject> LevelSelection;
    platform::Ref<platform::SceneObject> ControlSelection;
    platform::Ref<platform::SceneObject> LevelConfirmationDialog;
    platform::Ref<platform::SceneObject> UnlockLevelButton;
    std::string ModeToUnlock;
    std::string NextLevelToUnlock;

    void onStart() override;

    void checkModeStatus();
    void StoreMode();
    void StoreModeToUnlock();
    static int GetModePrice(std::string_view name);
    void unlockMode();
    void GetLevelToUnlock();
    static int GetLevelPrice(std::string_view name);
    void UnlockLevel();

    /// True when a mode named name would share its unlock key with another preference.
    static bool clashesWithKey(std::string_view name);

  private:
    /// Lockable levels of the menu's record (0 without one).
    static int lockableLevels();
    void findLevelToUnlock();
};

} // namespace carpark
