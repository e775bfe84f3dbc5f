#include "level/register_components.h"

#include "level/gameplay_new.h"
#include "level/level_stat.h"

namespace carpark {

void registerLevelComponents() {
    using platform::TypeRegistry;
    TypeRegistry::registerComponent<GameplayNew>("GameplayNew");
    TypeRegistry::registerComponent<LevelStat>("LevelStat");
}

} // namespace carpark
