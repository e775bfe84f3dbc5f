/*
 * Enters the menu types in the type registry, each under a string equal to its class name. Scene
 * behaviours go in as components, and StoreLinks alone as a record. A single function does it all,
 * and the order of its calls carries no data from one to the next.
 */
#include "menus/register_components.h"

#include "menus/customization_helper.h"
#include "menus/data_loader.h"
#include "menus/functionality_helper.h"
#include "menus/level_badges.h"
#include "menus/level_selection.h"
#include "menus/main_behaviours.h"
#include "menus/main_menu.h"
#include "menus/modes_system.h"
#include "menus/page_switch.h"
#include "menus/settings_page.h"
#include "menus/start_splash.h"
#include "menus/store_links.h"
#include "menus/ui_manager.h"

#include "platform/reflection.h"

namespace carpark {

// A new menu type needs its own line here, even when it shares a header with another, as
// HoldButton does with PageSwitch.
void registerMenusComponents() {
    using platform::TypeRegistry;
    TypeRegistry::registerComponent<StartSplash>("StartSplash");
    TypeRegistry::registerComponent<MainMenu>("MainMenu");
    TypeRegistry::registerComponent<LevelSelection>("LevelSelection");
    // A record, not a component: MainMenu::rateus gets it as a value from StoreLinks::load, not
    // from a scene object.
    TypeRegistry::registerRecord<StoreLinks>("StoreLinks");
    TypeRegistry::registerComponent<UI_Manager>("UI_Manager");
    TypeRegistry::registerComponent<DataLoader>("DataLoader");
    TypeRegistry::registerComponent<FunctionalityHelper>("FunctionalityHelper");
    TypeRegistry::registerComponent<CustomizationHelper>("CustomizationHelper");
    TypeRegistry::registerComponent<MainBehaviours>("MainBehaviours");
    TypeRegistry::registerComponent<ModesSystem>("ModesSystem");
    TypeRegistry::registerComponent<PageSwitch>("PageSwitch");
    TypeRegistry::registerComponent<HoldButton>("HoldButton");
    TypeRegistry::registerComponent<SettingsPage>("SettingsPage");
    TypeRegistry::registerComponent<RemapPage>("RemapPage");
    TypeRegistry::registerComponent<LevelBadge>("LevelBadge");
    TypeRegistry::registerComponent<StarTotal>("StarTotal");
}

} // namespace carpark
