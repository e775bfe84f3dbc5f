// Plays the shipped difficulty flow headless (the car page's purchases, coin pick-ups, paid
// continues and level completions) and kills it at random moments; after each kill the store
// must open and hold the state of every operation the game finished, plus at most the one it
// was doing.
//
//   game_kill_driver --kills N [--seed S] [--dir DIR] [--max-delay-ms MS] [--content DIR]
//
// The parent loads the content once and forks each child from it (the loop of kill_loop.h), so
// a child starts playing at once. Rounds come in blocks: the parent holds "MainMenu" (the child
// opens the car page and buys) or "GamePlay" (the child picks up coins, crashes and pays to
// continue, completes the level). See docs/reliability.md.
#include "economy_model.h"
#include "garage/store.h"
#include "kill_loop.h"
#include "level/gameplay_new.h"
#include "level_objects/level_signals.h"
#include "platform/dispatch.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

using platform::PrefStore;
using platform::SceneObject;

namespace {

using namespace economy;

// The operations: W welcome (menu start), K car, R rim, P paint colour, C coin, X paid
// continue, L level completion; a is the car index 0..4, rim / colour number or difficulty, b
// the level number.
using killtest::Op;
constexpr const char* kKinds = "WKRPCXL";

// The shared model, moved by the journal's operations.
struct Economy : Model {
    void apply(const Op& op) {
        switch (op.kind) {
        case 'W':
            welcome();
            break;
        case 'K':
            buy(car, kCarPrice, op.a);
            break;
        case 'R':
            buy(rim, kRimPrice, op.a);
            break;
        case 'P':
            buy(color, kColorPrice, op.a);
            break;
        case 'C':
            credit(kCoin);
            break;
        case 'X':
            paidContinue();
            break;
        case 'L':
            complete(op.a, op.b);
            break;
        default:
            break;
        }
    }
    static Economy read() { return Economy{Model::read()}; }
};

// ---- the child: a player ------------------------------------------------------------------

class Player {
  public:
    Player(platform::Engine& engine, const killtest::Journal& journal, unsigned seed)
        : m_engine(engine), m_journal(journal), m_rng(seed) {}

    template <class Act> void run(const Op& op, Act&& act) {
        killtest::record<Economy>(m_journal, op, std::forward<Act>(act));
    }

    void frames(int n) { m_engine.runFrames(n); }

    // A press as a finger would; a button that cannot be pressed (hidden once bought, covered by
    // a message) gets its handler called through its binding, as a second tap would reach it.
    void tap(const char* path) {
        SceneObject* o = platform::Scenes::active().findPath(path);
        if (!o) {
            killtest::childFails(std::string(path) + " is not in the scene");
        }
        if (platform::UiSystem::press(*o)) {
            return;
        }
        auto* button = o->getComponent<platform::Button>();
        if (!button) {
            killtest::childFails(std::string(path) + " has no button");
        }
        for (const platform::Binding& b : button->onClick) {
            b.invoke();
        }
    }

    [[noreturn]] void playMenu(const std::function<void()>& ready) {
        // The welcome bonus is granted by the menu's start, in the first frame.
        run(Op{'W'}, [&] { frames(2); });
        if (SceneObject* welcome = platform::Scenes::active().findPath("/Canvas/WelcomePanel");
            welcome && welcome->activeInHierarchy()) {
            tap("/Canvas/WelcomePanel/Box/OkButton");
        }
        tap("/Canvas/MainPanel/PlayButton");
        frames(2);
        auto* store = carpark::Store::instance.get();
        if (!store) {
            killtest::childFails("the car page did not start its store");
        }
        ready();
        for (;;) {
            const unsigned pick = m_rng() % 8;
            if (pick <= 1) {
                tap(pick == 0 ? "/Canvas/CarPanel/NextButton" : "/Canvas/CarPanel/PreviousButton");
            } else if (pick <= 3) {
                run(Op{'K', store->count}, [&] { tap("/Canvas/CarPanel/BuyButton"); });
            } else if (pick <= 5) {
                const int n = 1 + static_cast<int>(m_rng() % 4);
                const std::string path = "/Canvas/CarPanel/Rims/LockRim" + std::to_string(n);
                run(Op{'R', n}, [&] { tap(path.c_str()); });
            } else {
                const int n = 1 + static_cast<int>(m_rng() % 4);
                const std::string path = "/Canvas/CarPanel/Paint/LockColor" + std::to_string(n);
                run(Op{'P', n}, [&] { tap(path.c_str()); });
            }
            // The page redraws on physics steps; two frames hold one.
            frames(2);
        }
    }

    [[noreturn]] void playLevel(int difficulty, int level, const std::function<void()>& ready) {
        frames(2);
        auto* game = carpark::GameplayNew::instance.get();
        if (!game || !game->activecar) {
            killtest::childFails("the level did not start");
        }
        auto* car = game->activecar->getComponent<platform::Collider>();
        const std::string coins =
            std::string(difficulty == 1 ? "/EasyLevels/Level" : "/HardLevels/Level") +
            std::to_string(level) + "/Coins";
        ready();
        for (;;) {
            const auto pick = static_cast<unsigned>(m_rng() % 10);
            if (pick <= 4) {
                // The coin's own trigger, as the physics step calls it when the car drives in.
                SceneObject* holder = platform::Scenes::active().findPath(coins);
                carpark::CollectCoin* coin = nullptr;
                for (std::size_t i = 0; holder && i < holder->childCount() && !coin; ++i) {
                    SceneObject* c = holder->child(i);
                    auto* volume = c->getComponent<platform::SphereCollider>();
                    if (volume && volume->enabled()) {
                        coin = c->getComponent<carpark::CollectCoin>();
                    }
                }
                if (coin && car) {
                    run(Op{'C'}, [&] {
                        platform::DispatchScope trigger;
                        coin->onTriggerEnter(*car);
                    });
                }
            } else if (pick <= 7) {
                // An obstacle's hit, then the crash panel's paid continue.
                carpark::FailGame::count = true;
                frames(2);
                run(Op{'X'}, [&] { tap("/HUD/CrashPanel/Box/CoinContinueButton"); });
            } else {
                run(Op{'L', difficulty, level}, [&] {
                    platform::Binding complete{game->object(), "GameplayNew", "LevelComplete", {}};
                    complete.invoke();
                });
            }
            frames(1 + static_cast<int>(m_rng() % 2));
        }
    }

  private:
    platform::Engine& m_engine;
    const killtest::Journal& m_journal;
    std::mt19937 m_rng;
};

// ---- the parent: the judge ----------------------------------------------------------------

// Between rounds the wallet is sometimes refilled or run down, and the shop sometimes emptied,
// so that purchases keep coming, both affordable and not.
void stir(killtest::Judge<Economy>& judge, std::mt19937& rng) {
    const unsigned pick = rng() % 16;
    if (pick == 0) {
        judge.setWallet("TotalCoins", static_cast<long long>(rng() % 25000));
    } else if (pick == 1) {
        for (int n = 1; n <= 4; ++n) {
            PrefStore::deleteKey("car" + std::to_string(n + 1));
            PrefStore::deleteKey("r" + std::to_string(n));
            PrefStore::deleteKey("c" + std::to_string(n));
        }
        judge.model.car = {};
        judge.model.rim = {};
        judge.model.color = {};
    }
}

} // namespace

int main(int argc, char** argv) {
    killtest::Options options;
    options.content = CARPARK_SOURCE_DIR "/content";
    if (const char* env = std::getenv("CARPARK_CONTENT"); env && *env) {
        options.content = env;
    }
    if (int code = killtest::parse(argc, argv, options, "carpark-game-kill", true); code != 0) {
        return code;
    }
    std::unique_ptr<platform::Engine> engine =
        killtest::startGame(options, "builds/difficulty.json");
    if (!engine) {
        return 2;
    }
    const int menuIndex = platform::Scenes::indexOf("MainMenu");
    const int levelIndex = platform::Scenes::indexOf("GamePlay");

    killtest::Judge<Economy> judge;
    judge.dir = options.dir;
    judge.kinds = kKinds;
    judge.stir = [&](std::mt19937& rng) { stir(judge, rng); };

    // Rounds come in blocks of the menu and of a level.
    constexpr int kBlock = 20;
    int held = -1;
    bool menu = true;
    int difficulty = 1;
    int level = 1;
    int menuRounds = 0;
    int levelRounds = 0;
    killtest::Flow flow;
    flow.name = "game_kill";
    flow.prepare = [&](int k, std::mt19937& rng) {
        menu = (k / kBlock) % 2 == 0;
        const int want = menu ? menuIndex : levelIndex;
        if (held != want) {
            // Loaded with the store closed: the scene's starts, which read the store, run in
            // the child's first frame.
            if (!engine->loadSceneNow(want)) {
                std::fprintf(stderr, "game_kill: the scene %d did not load\n", want);
                return false;
            }
            held = want;
        }
        difficulty = 1 + static_cast<int>(rng() % 2);
        level = 1 + static_cast<int>(rng() % kLevels);
        (menu ? menuRounds : levelRounds) += 1;
        return true;
    };
    flow.play = [&](const killtest::Journal& journal, unsigned seed,
                    const std::function<void()>& ready) {
        Player player(*engine, journal, seed);
        if (menu) {
            player.playMenu(ready);
        }
        // The level page's choice, as its buttons store it.
        PrefStore::setInt("Difficulty", difficulty);
        PrefStore::setInt(difficulty == 1 ? "CurrentLevel_Easy" : "CurrentLevel_Hard", level);
        PrefStore::setInt("TutHand", 1);
        player.playLevel(difficulty, level, ready);
    };
    flow.judge = [&](std::mt19937& rng) { return judge.check(rng); };
    flow.report = [&](double seconds) {
        std::printf("game_kill: %d kills (%d in the menu, %d in a level), %lld committed "
                    "operations, %lld in flight at the kill (%lld of them landed), 0 inconsistent "
                    "states, %.1f s\n",
                    options.kills, menuRounds, levelRounds, judge.operations, judge.inFlight,
                    judge.inFlightLanded, seconds);
        std::printf("game_kill: wallet %lld = %lld credited - %lld charged %+lld refilled\n",
                    judge.model.wallet, judge.model.credits, judge.model.charges,
                    judge.adjustments);
    };
    return killtest::runKills(options, flow);
}
