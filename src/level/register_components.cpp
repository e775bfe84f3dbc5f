/*
 * Ties the name of each level component to its C++ type in the type registry, in one function that
 * has to run before anything looks these names up. The registry call is a template on the
 * component type, which is why the header of every registered class is included above.
 */
#include "level/register_components.h"

#include "level/career_car.h"
#include "level/controls_help.h"
#include "level/endless_area.h"
#include "level/gameplay.h"
#include "level/gameplay_new.h"
#include "level/ghost_car.h"
#include "level/gui_script.h"
#include "level/level_stars.h"
#include "level/level_stat.h"
#include "level/loading_screen.h"
#include "level/replay_controls.h"
#include "level/results_summary.h"
#include "level/safe_location_manager.h"
#include "level/show_hide.h"
#include "level/timer.h"
#include "level/tutorial.h"
#include "level/type_out_script.h"

namespace carpark {

void registerLevelComponents() {
    using platform::TypeRegistry;
    // The strings are what scene files refer to, so renaming a class must leave its string alone
    // unless the scene files change with it.
    TypeRegistry::registerComponent<GameplayNew>("GameplayNew");
    TypeRegistry::registerComponent<LevelStat>("LevelStat");
    TypeRegistry::registerComponent<GamePlay>("GamePlay");
    TypeRegistry::registerComponent<CareerCar>("CareerCar");
    TypeRegistry::registerComponent<Timer>("Timer");
    TypeRegistry::registerComponent<SafeLocationManager>("SafeLocationManager");
    TypeRegistry::registerComponent<Tutorial>("Tutorial");
    TypeRegistry::registerComponent<TypeOutScript>("TypeOutScript");
    TypeRegistry::registerComponent<GUIScript>("GUIScript");
    TypeRegistry::registerComponent<ShowHide>("ShowHide");
    TypeRegistry::registerComponent<EndlessArea>("EndlessArea");
    TypeRegistry::registerComponent<ControlsHelp>("ControlsHelp");
    TypeRegistry::registerComponent<LevelStars>("LevelStars");
    TypeRegistry::registerComponent<ResultsSummary>("ResultsSummary");
    TypeRegistry::registerComponent<ReplayControls>("ReplayControls");
    // GhostCar describes no fields, so this entry supplies a name and a type but nothing to
    // configure.
    TypeRegistry::registerComponent<GhostCar>("GhostCar");
    TypeRegistry::registerComponent<LoadingScreen>("LoadingScreen");
}

} // namespace carpark
