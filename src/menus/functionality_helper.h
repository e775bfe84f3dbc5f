#pragma once
// The career menu's fixed layout: the look-up that fills DataLoader, the handlers wired onto
// its buttons in code, and the content check of both.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"
#include "platform/signal.h"

#include <string>
#include <vector>

namespace carpark {

class MainBehaviours;

/// Child positions of the object tagged "UI".
namespace career_ui {
inline constexpr std::size_t MainMenu = 0, CarSelection = 1, ModeSelection = 2, LevelSelection = 3,
                             ControlSelection = 4, ExitMenu = 5, Store = 6, RateUsDialoge = 7,
                             EndLoading = 8, NoInternet = 9;
/// Lockable level buttons the level page holds: levels 2 … 15 on three pages.
inline constexpr int kMaxLockableLevels = 14;
/// Levels entries for a configured level count, bounded by what the layout holds.
int lockableLevels(int totalLevels);
/// The button of Levels entry j on the level page, or null when the layout has none there.
platform::SceneObject* levelButton(const platform::SceneObject* levelPage, int j);
/// The level page's page p (1 … 3).
platform::SceneObject* levelPageN(const platform::SceneObject* levelPage, int p);
} // namespace career_ui

class FunctionalityHelper : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<FunctionalityHelper>& t);
    static platform::Ref<FunctionalityHelper> Instance;

    void onCreate() override;
    void onDestroy() override;

    /// Fills DataLoader::Instance from the layout; missing pieces stay empty.
    void Get_Refrences();
    /// Adds the code-wired click handlers; handlers bound in the scene stay in place.
    void Add_Listeners();

    /// One code-wired button: where it is and which MainBehaviours handler it calls.
    struct Wiring {
        std::string where; // for messages: "main panel child 0"
        platform::SceneObject* button = nullptr;
        const char* handler = "";
        void (MainBehaviours::*call)() = nullptr;
    };
    /// Every code-wired button of a menu whose UI root is ui, in wiring order. Missing
    /// buttons come with a null button.
    static std::vector<Wiring> wirings(const platform::SceneObject& ui, int totalLevels);

    /// Reports what the bootstrap will not find in the scene of from: the whole layout, and
    /// scene bindings that repeat a handler the code wires on the same button.
    static void checkLayout(const platform::SceneObject& from, int totalLevels,
                            platform::CheckReport& report);

  private:
    // The wired handlers go with this helper, that is with the menu scene.
    std::vector<platform::Connection> m_listeners;
};

} // namespace carpark
