#include "menus/register_components.h"

#include "menus/level_selection.h"
#include "menus/main_menu.h"
#include "menus/start_splash.h"
#include "menus/store_links.h"

#include "platform/reflection.h"

namespace carpark {

void registerMenusComponents() {
    using platform::TypeRegistry;
    TypeRegistry::registerComponent<StartSplash>("StartSplash");
    TypeRegistry::registerComponent<MainMenu>("MainMenu");
    TypeRegistry::registerComponent<LevelSelection>("LevelSelection");
    TypeRegistry::registerRecord<StoreLinks>("StoreLinks");
}

} // namespace carpark
