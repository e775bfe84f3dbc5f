/*
 * Ties the level object classes to the names they are registered under, one call per class.
 * Nothing here registers itself: a component left off the list is not registered by this function,
 * whatever headers are included. The names are plain text next to the class, so the compiler does
 * not check that the two agree.
 */
#include "level_objects/register_components.h"

#include "level_objects/brake.h"
#include "level_objects/car_counter.h"
#include "level_objects/career_gate.h"
#include "level_objects/check_on.h"
#include "level_objects/checkpoint.h"
#include "level_objects/coin_rotate.h"
#include "level_objects/collect_coin.h"
#include "level_objects/comment.h"
#include "level_objects/direction.h"
#include "level_objects/fail_game.h"
#include "level_objects/flare_control.h"
#include "level_objects/high_light.h"
#include "level_objects/light_group.h"
#include "level_objects/messages_show.h"
#include "level_objects/parking.h"
#include "level_objects/parking_sensors.h"
#include "level_objects/pick_up.h"
#include "level_objects/rear_view.h"
#include "level_objects/precise_parking.h"
#include "level_objects/scroll.h"
#include "level_objects/waypoint_arrow.h"

namespace carpark {

// Has to run before a scene file naming these components is read, since this is what makes the
// names known to the registry.
void registerLevelObjectsComponents() {
    using platform::TypeRegistry;
    // Renaming a class means changing only the template argument; a changed string would no longer
    // match scenes that use the old one.
    TypeRegistry::registerComponent<Checkpoint>("Checkpoint");
    TypeRegistry::registerComponent<Brake>("Brake");
    TypeRegistry::registerComponent<FlareControl>("FlareControl");
    TypeRegistry::registerComponent<LightGroup>("LightGroup");
    TypeRegistry::registerComponent<HighLight>("HighLight");
    TypeRegistry::registerComponent<Scroll>("Scroll");
    // Shares scroll.h with Scroll but is a type of its own and needs its own entry.
    TypeRegistry::registerComponent<ScrollFinish>("ScrollFinish");
    TypeRegistry::registerComponent<CollectCoin>("CollectCoin");
    TypeRegistry::registerComponent<CoinRotate>("CoinRotate");
    TypeRegistry::registerComponent<PickUp>("PickUp");
    TypeRegistry::registerComponent<CarCounter>("CarCounter");
    TypeRegistry::registerComponent<Parking>("Parking");
    TypeRegistry::registerComponent<FailGame>("FailGame");
    TypeRegistry::registerComponent<CheckOn>("CheckOn");
    TypeRegistry::registerComponent<Direction>("Direction");
    TypeRegistry::registerComponent<MessagesShow>("MessagesShow");
    TypeRegistry::registerComponent<WaypointArrow>("WaypointArrow");
    TypeRegistry::registerComponent<Comment>("Comment");
    TypeRegistry::registerComponent<PreciseParking>("PreciseParking");
    TypeRegistry::registerComponent<CareerGate>("CareerGate");
    TypeRegistry::registerComponent<ParkingSensors>("ParkingSensors");
    TypeRegistry::registerComponent<RearView>("RearView");
}

} // namespace carpark
