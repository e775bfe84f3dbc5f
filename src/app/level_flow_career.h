#pragma once
#include "app/level_flow.h"

namespace carpark::app {

/// The career flow's 14 levels with its five cars, run by GamePlay in the scene of build index 1.
std::unique_ptr<LevelFlow> careerLevels();

} // namespace carpark::app
