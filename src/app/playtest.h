#pragma once
#include "app/level_flow.h"
#include "app/options.h"

#include <ostream>
#include <string>
#include <vector>

namespace carpark::app {

/// One level played by the autopilot.
struct PlaytestResult {
    std::string label; // the flow's name for the run: "easy", "hard"
    int level = 0;
    int car = 1;         // 1 to 5
    std::string outcome; // "parked", "crashed", "time over", "no level"
    double timeUsed = 0; // game seconds from start to the complete panel
    int timeLimit = 0;
    int coins = 0;     // coin units collected in the level
    int continues = 0; // free continues taken after crashes
    int timeLeft = 0;  // countdown seconds left at the park
    float precision = 0;
    int stars = 0; // 0 when the level was not completed
    double wallSeconds = 0;
};

/// Plays one level headless through the flow's real level controller, with car n as if chosen
/// in the menus, the autopilot driving.
PlaytestResult playLevel(LevelFlow& flow, int level, int carNumber, std::uint32_t seed);

/// `carpark playtest`: plays the chosen levels, prints a progress line per level to err and a
/// table and summary to out. Returns 0 when every level parked within its limit without a
/// crash, and car 1 (whose drive the star bars come from) earned all three stars.
int runPlaytest(const Options& options, std::ostream& out, std::ostream& err);

} // namespace carpark::app
