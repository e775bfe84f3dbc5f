#pragma once
// One flow's level as the harnesses drive it (`carpark playtest`, the level benchmark): how a
// run is chosen, where the running controller keeps its level and car, which panels mean
// parked, crashed and time over, how a crash is continued, which wallet pays. The loops are
// written once against this; a flow adds an adapter, not another loop.
#include "level/level_score.h"
#include "prefs/coins.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Autopilot;
class SceneObject;
} // namespace platform

namespace carpark::app {

enum class LevelState { Playing, Parked, Crashed, TimeOver };

class LevelFlow {
  public:
    virtual ~LevelFlow() = default;

    /// The run's name in the playtest table ("easy", "hard").
    virtual std::string label() const = 0;
    /// Levels numbered 1..levelCount, cars 1..carCount.
    virtual int levelCount() const = 0;
    virtual int carCount() const = 0;
    /// Writes what the menus leave for a run of level n with car c (1-based), the wallet aside.
    virtual void choose(int level, int car) const = 0;
    /// Build index of the level scene; -1 when the build list has none.
    virtual int levelScene() const = 0;
    /// After the scene's first frame: finds the running controller. False when none started.
    virtual bool attach() = 0;
    /// The active level's root and the car in play; null before attach or when missing.
    virtual platform::SceneObject* level() const = 0;
    virtual platform::SceneObject* car() const = 0;
    /// The level's time limit in seconds.
    virtual int timeLimit() const = 0;
    /// What the level's panels show now.
    virtual LevelState state() const = 0;
    /// The continue a player takes after a crash.
    virtual void takeContinue() = 0;
    /// Coin units collected in the level so far.
    virtual int coinsCollected() const = 0;
    /// How the run went once the level has scored it, and the stars it earned.
    virtual std::optional<LevelResult> result() const = 0;
    virtual int stars() const = 0;
    /// The flow's wallet, and what it holds at the start of a playtest run (enough for the
    /// continues when they are paid).
    virtual const Wallet& wallet() const = 0;
    virtual int playtestPurse() const = 0;
};

/// The level sets of a flow ("difficulty": easy, hard, or both for an empty difficulty, in that
/// order; "career": its one set). Empty for a flow without levels to play.
std::vector<std::unique_ptr<LevelFlow>> levelFlows(const std::string& flow,
                                                   const std::string& difficulty);

/// Puts an autopilot on the level's car: on the route its designer left round the obstacles
/// (the level's switched-off `Autopilot`), else through its gates into its bay. Null when the
/// level has neither, or the car no controller.
platform::Autopilot* startAutopilot(platform::SceneObject& level, platform::SceneObject& car);

} // namespace carpark::app
