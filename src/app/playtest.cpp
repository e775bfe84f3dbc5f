/*
 * Drives levels with the autopilot and judges each run. runPlaytest loads the build list, opens a
 * temporary preference store and quiets the log, then lays out a plan of car, flow and level
 * combinations. playLevel plays one entry of the plan in an engine of its own, stepping fixed
 * frames until the flow reports an end, and hands back a PlaytestResult. Only after the last run
 * are the log sink and store put back, and then the table, the failure count and the exit code are
 * worked out from the collected results.
 */
#include "app/playtest.h"

#include "app/game.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace carpark::app {
namespace {
constexpr float kFrame = 0.02f;  // one physics step a frame: as fast as the game allows
// The fourth crash ends the run, so a level given up on shows 4 continues in the table although
// only three were taken.
constexpr int kMaxContinues = 3; // a level that crashes more often than this fails

const char* outcomeOf(LevelState s) {
    switch (s) {
    case LevelState::Parked:
        return "parked";
    case LevelState::TimeOver:
        return "time over";
    case LevelState::Crashed:
        return "crashed";
    case LevelState::Playing:
        break;
    }
    return "";
}
} // namespace

// The level choice and the purse are set on the flow before the engine loads the scene. An early
// return leaves timeLimit, timeUsed and wallSeconds at 0, and its outcome is not "parked", so the
// table counts it as a failure.
PlaytestResult playLevel(LevelFlow& flow, int level, int carNumber, std::uint32_t seed) {
    PlaytestResult r;
    r.label = flow.label();
    r.level = level;
    r.car = carNumber;
    auto wallStart = std::chrono::steady_clock::now();
    flow.choose(level, carNumber);
    flow.wallet().set(flow.playtestPurse());

    auto engine = makeEngine(seed);
    int index = flow.levelScene();
    if (index < 0 || !engine->loadSceneNow(index)) {
        r.outcome = "no scene";
        return r;
    }
    engine->runFrame(kFrame);
    platform::SceneObject* lvl = flow.attach() ? flow.level() : nullptr;
    platform::SceneObject* car = lvl ? flow.car() : nullptr;
    if (!car || !startAutopilot(*lvl, *car)) {
        r.outcome = "no level";
        return r;
    }
    r.timeLimit = flow.timeLimit();

    double start = platform::Time::time();
    // The loop needs its own end in case the level never reports one. The cap is in game time: a
    // 60 s limit with start at 0.02 gives 90.02.
    double cap = start + r.timeLimit + 30.0;
    bool sawCrash = false;
    while (platform::Time::time() < cap) {
        engine->runFrame(kFrame);
        const LevelState state = flow.state();
        if (state == LevelState::Parked || state == LevelState::TimeOver) {
            r.outcome = outcomeOf(state);
            break;
        }
        bool crashed = state == LevelState::Crashed;
        // Crashed can last for several frames. Only the frame where it begins counts, so one crash
        // takes one continue; sawCrash drops back once the state has left Crashed.
        if (crashed && !sawCrash) {
            if (++r.continues > kMaxContinues) {
                r.outcome = outcomeOf(state);
                break;
            }
            flow.takeContinue();
        }
        sawCrash = crashed;
    }
    // Still empty means the loop ran into the cap without a final state.
    if (r.outcome.empty()) {
        r.outcome = "time over";
    }
    r.timeUsed = platform::Time::time() - start;
    r.coins = flow.coinsCollected();
    if (r.outcome == "parked") {
        // Stars, precision and time left are read only after a park, so they keep their zeros for
        // any other outcome.
        if (const std::optional<LevelResult> result = flow.result()) {
            r.timeLeft = result->timeLeft;
            r.precision = result->precision;
            r.stars = flow.stars();
        }
    }
    r.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return r;
}

int runPlaytest(const Options& options, std::ostream& out, std::ostream& err) {
    std::vector<std::unique_ptr<LevelFlow>> flows = levelFlows(options.flow, options.difficulty);
    if (flows.empty()) {
        err << "playtest: the " << options.flow << " flow has no levels to play yet\n";
        return 2;
    }
    std::filesystem::path content = contentFolder(options);
    platform::Resources::setContentRoot(content);
    registerAllTypes();
    if (!platform::Scenes::loadBuildList(buildListOf(options.flow))) {
        return 1;
    }
    // A private store: a playtest never touches the player's progress.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("carpark-playtest-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Private whatever the umask: the store refuses a folder others may write to.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    // The permissions call overwrites the ec of create_directories, but a folder that could not be
    // made still ends here, because permissions fails on a missing path.
    if (ec || !platform::PrefStore::open(dir / "prefs.db")) {
        err << "playtest: cannot make a private store in " << dir.string() << "\n";
        return 1;
    }
    // The game's own log lines ("ad show" ...) would drown the table.
    auto previous = platform::Log::setSink([&err](platform::LogLevel level, std::string_view m) {
        if (level == platform::LogLevel::Error) {
            err << "error: " << m << "\n";
        }
    });

    struct Run {
        LevelFlow* flow = nullptr;
        int level = 0;
        int car = 1;
    };
    std::vector<Run> plan;
    const int cars = flows.front()->carCount();
    for (int car = 1; car <= cars; ++car) {
        // The choice is compared as text: "3" selects car 3, while "03" or "9" selects nothing and
        // leaves the plan empty.
        if (options.car != "all" && options.car != std::to_string(car)) {
            continue;
        }
        for (const auto& flow : flows) {
            for (int n = 1; n <= flow->levelCount(); ++n) {
                if (options.level == "all" || options.level == std::to_string(n)) {
                    plan.push_back({flow.get(), n, car});
                }
            }
        }
    }
    std::vector<PlaytestResult> results;
    double simulated = 0;
    double wall = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        err << "playtest: [" << (i + 1) << "/" << plan.size() << "] " << plan[i].flow->label()
            << " " << plan[i].level << ", car " << plan[i].car << " ...\n";
        results.push_back(playLevel(*plan[i].flow, plan[i].level, plan[i].car, options.seed));
        simulated += results.back().timeUsed;
        wall += results.back().wallSeconds;
    }
    // The temporary sink holds a reference to err, so it must be gone before this function returns
    // to its caller.
    platform::Log::setSink(std::move(previous));
    platform::PrefStore::close();
    // The store is closed before its folder is deleted. A failed delete is ignored and does not
    // change the result.
    std::filesystem::remove_all(dir, ec);

    char line[160];
    out << "level      car  outcome     time / limit   coins  continues  left  precision  stars\n";
    int failures = 0;
    for (const PlaytestResult& r : results) {
        // Parking alone is not enough: a run that parked in 40 s of 60 after one continue still
        // fails.
        bool ok = r.outcome == "parked" && r.timeUsed <= r.timeLimit && r.continues == 0;
        // The star bars were set from car 1's drive; when that drive no longer earns all three,
        // the level changed under them.
        const bool staleBars = ok && r.car == 1 && r.stars < 3;
        ok = ok && !staleBars;
        failures += ok ? 0 : 1;
        // Precision is rounded down, so 0.996 prints as 99% and 100% appears only for a full
        // score. snprintf cuts a row that would outgrow the buffer.
        std::snprintf(
            line, sizeof line, "%-4s %-5d %-4d %-11s %6.1f / %-5d %6d  %9d  %4d  %8.0f%%  %5d%s\n",
            r.label.c_str(), r.level, r.car, r.outcome.c_str(), r.timeUsed, r.timeLimit, r.coins,
            r.continues, r.timeLeft, std::floor(r.precision * 100.0f), r.stars, ok ? "" : "  FAIL");
        out << line;
        if (staleBars) {
            out << "     car 1 earns fewer than 3 stars: rerun tools/scenegen/record_parks.py\n";
        }
    }
    std::snprintf(line, sizeof line,
                  "%zu runs, %zu passed, %d failed; %.0f s simulated in %.2f s (%.0fx real time)\n",
                  results.size(), results.size() - static_cast<std::size_t>(failures), failures,
                  simulated, wall, wall > 0 ? simulated / wall : 0.0);
    out << line;
    // An empty plan counts as a failure, so a level or car that matches nothing cannot pass
    // unnoticed.
    return failures == 0 && !results.empty() ? 0 : 1;
}

} // namespace carpark::app
