/*
 * Names the level's two limits for the reflection layer.
 */
#include "level/level_stat.h"

namespace carpark {

void LevelStat::describe(platform::TypeBuilder<LevelStat>& t) {
    t.field("leveltime", &LevelStat::leveltime).field("chkpoint", &LevelStat::chkpoint);
}

} // namespace carpark
