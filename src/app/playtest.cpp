#include "app/playtest.h"

#include "app/game.h"
#include "garage/store.h"
#include "level/gameplay_new.h"
#include "level_objects/check_on.h"
#include "level_objects/collect_coin.h"
#include "level_objects/parking.h"
#include "platform/autopilot.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/vehicle.h"
#include "prefs/preference_keys.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace carpark::app {
namespace {
constexpr float kFrame = 0.02f;    // one physics step a frame: as fast as the game allows
constexpr int kMaxContinues = 3;   // a level that crashes more often than this fails
constexpr int kLevelsPerDifficulty = 9;

bool isActive(const platform::Ref<platform::SceneObject>& o) { return o && o->activeInHierarchy(); }

// The bay faces the way a parked car does; a car arriving against that direction backs in.
bool backsIn(const platform::SceneObject& bay, platform::Vec3 from) {
    platform::Vec3 approach = bay.transform().position() - from;
    return platform::dot(approach, bay.transform().forward()) < 0;
}
} // namespace

platform::Autopilot* startAutopilot(platform::SceneObject& level, platform::SceneObject& car) {
    CheckOn* gates = level.getComponentInChildren<CheckOn>(true);
    Parking* bay = level.getComponentInChildren<Parking>(true);
    platform::CarController* controller = car.getComponent<platform::CarController>();
    if (!gates || !bay || !controller) {
        return nullptr;
    }
    platform::Autopilot& pilot = car.addComponent<platform::Autopilot>();
    pilot.car = controller;
    if (const platform::Autopilot* plan = level.getComponentInChildren<platform::Autopilot>(true)) {
        pilot.route = plan->route;
        pilot.bay = plan->bay;
        pilot.reverseIntoBay = plan->reverseIntoBay;
        pilot.cruiseSpeed = plan->cruiseSpeed;
    } else {
        platform::Vec3 last = car.transform().position();
        for (const auto& gate : gates->object().children()) {
            pilot.route.emplace_back(gate.get());
            last = gate->transform().position();
        }
        pilot.bay = &bay->object();
        pilot.reverseIntoBay = backsIn(bay->object(), last);
    }
    return &pilot;
}

PlaytestResult playLevel(const std::string& difficulty, int level, int carNumber, std::uint32_t seed) {
    PlaytestResult r;
    r.difficulty = difficulty;
    r.level = level;
    r.car = carNumber;
    auto wallStart = std::chrono::steady_clock::now();
    bool easy = difficulty == "easy";
    platform::PrefStore::setInt(preference_keys::Difficulty, easy ? 1 : 2);
    platform::PrefStore::setInt(easy ? preference_keys::CurrentLevel_Easy : preference_keys::CurrentLevel_Hard, level);
    platform::PrefStore::setString(preference_keys::Control, "Button");
    platform::PrefStore::setInt(preference_keys::TutHand, 1);
    platform::PrefStore::setInt(preference_keys::TotalCoins, 0);

    // No store runs here, so the level takes the store's last choice.
    Store::lastCount = carNumber - 1;
    auto engine = makeEngine(seed);
    int index = platform::Scenes::indexOf("GamePlay");
    if (index < 0 || !engine->loadSceneNow(index)) {
        r.outcome = "no scene";
        return r;
    }
    engine->runFrame(kFrame);
    GameplayNew* gp = GameplayNew::instance.get();
    platform::SceneObject* lvl = gp ? gp->activeLevel() : nullptr;
    platform::SceneObject* car = gp ? gp->activecar.get() : nullptr;
    platform::Autopilot* pilot = lvl && car ? startAutopilot(*lvl, *car) : nullptr;
    if (!gp || !pilot) {
        r.outcome = "no level";
        return r;
    }
    r.timeLimit = gp->levelTime();

    double start = platform::Time::time();
    double cap = start + r.timeLimit + 30.0;
    bool sawCrash = false;
    while (platform::Time::time() < cap) {
        engine->runFrame(kFrame);
        if (isActive(gp->Completepanel)) {
            r.outcome = "parked";
            break;
        }
        if (isActive(gp->failpanel)) {
            r.outcome = "time over";
            break;
        }
        bool crashed = isActive(gp->counterPanel);
        if (crashed && !sawCrash) {
            if (++r.continues > kMaxContinues) {
                r.outcome = "crashed";
                break;
            }
            // The free continue a player takes after watching an advert.
            gp->Position_On_Ad();
        }
        sawCrash = crashed;
    }
    if (r.outcome.empty()) {
        r.outcome = "time over";
    }
    r.timeUsed = platform::Time::time() - start;
    r.coins = CollectCoin::count;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return r;
}

int runPlaytest(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.flow != "difficulty") {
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
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("carpark-playtest-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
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

    std::vector<std::string> difficulties;
    if (options.difficulty.empty() || options.difficulty == "easy") {
        difficulties.emplace_back("easy");
    }
    if (options.difficulty.empty() || options.difficulty == "hard") {
        difficulties.emplace_back("hard");
    }
    struct Run {
        std::string difficulty;
        int level = 0;
        int car = 1;
    };
    std::vector<Run> plan;
    for (int car = 1; car <= Store::kCarCount; ++car) {
        if (options.car != "all" && options.car != std::to_string(car)) {
            continue;
        }
        for (const std::string& d : difficulties) {
            for (int n = 1; n <= kLevelsPerDifficulty; ++n) {
                if (options.level == "all" || options.level == std::to_string(n)) {
                    plan.push_back({d, n, car});
                }
            }
        }
    }
    std::vector<PlaytestResult> results;
    double simulated = 0;
    double wall = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        err << "playtest: [" << (i + 1) << "/" << plan.size() << "] " << plan[i].difficulty << " "
            << plan[i].level << ", car " << plan[i].car << " ...\n";
        results.push_back(playLevel(plan[i].difficulty, plan[i].level, plan[i].car, options.seed));
        simulated += results.back().timeUsed;
        wall += results.back().wallSeconds;
    }
    platform::Log::setSink(std::move(previous));
    platform::PrefStore::close();
    std::filesystem::remove_all(dir, ec);

    char line[160];
    out << "level      car  outcome     time / limit   coins  continues\n";
    int failures = 0;
    for (const PlaytestResult& r : results) {
        bool ok = r.outcome == "parked" && r.timeUsed <= r.timeLimit && r.continues == 0;
        failures += ok ? 0 : 1;
        std::snprintf(line, sizeof line, "%-4s %-5d %-4d %-11s %6.1f / %-5d %6d  %9d%s\n", r.difficulty.c_str(),
                      r.level, r.car, r.outcome.c_str(), r.timeUsed, r.timeLimit, r.coins, r.continues,
                      ok ? "" : "  FAIL");
        out << line;
    }
    std::snprintf(line, sizeof line, "%zu runs, %zu parked in time, %d failed; %.0f s simulated in %.2f s (%.0fx real time)\n",
                  results.size(), results.size() - static_cast<std::size_t>(failures), failures, simulated,
                  wall, wall > 0 ? simulated / wall : 0.0);
    out << line;
    return failures == 0 && !results.empty() ? 0 : 1;
}

} // namespace carpark::app
