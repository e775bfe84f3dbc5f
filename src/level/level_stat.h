#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// On the root object of each difficulty-flow level: its time limit and required gates.
class LevelStat : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<LevelStat>& t);
    /// Time limit, seconds.
    int leveltime = 0;
    /// Gates to pass before the bay opens.
    int chkpoint = 0;
};

} // namespace carpark
