#pragma once
#include "app/options.h"

namespace platform {
class Autopilot;
class SceneObject;
} // namespace platform

#include <ostream>
#include <string>
#include <vector>

namespace carpark::app {

/// One level played by the autopilot.
struct PlaytestResult {
    std::string difficulty; // "easy" or "hard"
    int level = 0;
    int car = 1;            // 1 to 5
    std::string outcome;    // "parked", "crashed", "time over", "no level"
    double timeUsed = 0;    // game seconds from start to the complete panel
    int timeLimit = 0;
    int coins = 0;          // coin units collected in the level
    int continues = 0;      // free continues taken after crashes
    double wallSeconds = 0;
};

/// Puts an autopilot on the level's car: on the route its designer left round the obstacles
/// (the level's switched-off `Autopilot`), else through its gates into its bay. Null when the
/// level has no gates, no bay or the car no controller.
platform::Autopilot* startAutopilot(platform::SceneObject& level, platform::SceneObject& car);

/// Plays one level of the difficulty flow headless through the real level controller, with
/// car 1 to 5 as if chosen in the store.
PlaytestResult playLevel(const std::string& difficulty, int level, int carNumber, std::uint32_t seed);

/// `carpark playtest`: plays the chosen levels, prints a progress line per level to err and a
/// table and summary to out. Returns 0 when every level parked within its limit.
int runPlaytest(const Options& options, std::ostream& out, std::ostream& err);

} // namespace carpark::app
