// Plays the shipped difficulty flow headless (the car page's purchases, coin pick-ups, paid
// continues and level completions) and kills it at random moments; after each kill the store
// must open and hold the state of every operation the game finished, plus at most the one it
// was doing.
//
//   game_kill_driver --kills N [--seed S] [--dir DIR] [--max-delay-ms MS] [--content DIR]
//
// The parent loads the content once and forks each child from it, so a child starts playing
// at once. Rounds come in blocks: the parent holds "MainMenu" (the child opens the car page and
// buys) or "GamePlay" (the child picks up coins, crashes and pays to continue, completes the
// level). Before each operation the child appends "I <op>" to a journal, after it "D <op>",
// each line synced. The parent keeps the reference state of the wallet and of what is owned
// and done, and after a kill accepts exactly that state, or that state with the one operation
// in flight applied. See docs/reliability.md.
#include "app/game.h"
#include "economy_model.h"
#include "garage/store.h"
#include "kill_options.h"
#include "level/gameplay_new.h"
#include "level_objects/level_signals.h"
#include "platform/dispatch.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/reflection.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <array>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::PrefStore;
using platform::SceneObject;

namespace {

using namespace economy;

// An operation of the game that touches the economy.
struct Op {
    char kind = 0; // W welcome (menu start), K car, R rim, P paint colour, C coin, X paid
                   // continue, L level completion
    int a = 0;     // car index 0..4, rim / colour number, difficulty
    int b = 0;     // level number
};

std::string format(const Op& op) {
    return std::string(1, op.kind) + " " + std::to_string(op.a) + " " + std::to_string(op.b);
}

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

struct Journal {
    int fd = -1;
    void line(char tag, const Op& op) const {
        const std::string text = std::string(1, tag) + " " + format(op) + "\n";
        // One write per line: a kill leaves at most a torn last line, which the reader drops.
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            fdatasync(fd) != 0) {
            std::perror("game_kill: journal");
            _exit(5);
        }
    }
};

[[noreturn]] void childFails(const std::string& what) {
    std::fprintf(stderr, "game_kill: child: %s\n", what.c_str());
    _exit(7);
}

class Player {
  public:
    Player(platform::Engine& engine, const Journal& journal, unsigned seed)
        : m_engine(engine), m_journal(journal), m_rng(seed) {}

    // Does op through the game, journalled on both sides, and checks at once that the game did
    // what the reference says: a wrong result needs no kill to be found.
    template <class Act> void run(const Op& op, Act&& act) {
        Economy expected = Economy::read();
        expected.apply(op);
        m_journal.line('I', op);
        act();
        m_journal.line('D', op);
        if (!(Economy::read() == expected)) {
            childFails("after " + format(op) + " the store holds " + Economy::read().describe() +
                       ", expected " + expected.describe());
        }
    }

    void frames(int n) { m_engine.runFrames(n); }

    // A press as a finger would; a button that cannot be pressed (hidden once bought, covered by
    // a message) gets its handler called through its binding, as a second tap would reach it.
    void tap(const char* path) {
        SceneObject* o = platform::Scenes::active().findPath(path);
        if (!o) {
            childFails(std::string(path) + " is not in the scene");
        }
        if (platform::UiSystem::press(*o)) {
            return;
        }
        auto* button = o->getComponent<platform::Button>();
        if (!button) {
            childFails(std::string(path) + " has no button");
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
            childFails("the car page did not start its store");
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
            childFails("the level did not start");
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
    const Journal& m_journal;
    std::mt19937 m_rng;
};

// ---- the parent: the judge ----------------------------------------------------------------

bool parseLine(const char* text, char& tag, Op& op) {
    return std::sscanf(text, "%c %c %d %d", &tag, &op.kind, &op.a, &op.b) == 4 &&
           (tag == 'I' || tag == 'D') && std::strchr("WKRPCXL", op.kind) != nullptr;
}

struct Judge {
    fs::path dir;
    Economy model;
    long long operations = 0;
    long long inFlight = 0;
    long long inFlightLanded = 0;
    long long adjustments = 0; // net coins the parent put in or took out between rounds

    bool fail(const std::string& what) {
        std::fprintf(stderr, "game_kill: INCONSISTENT: %s\n", what.c_str());
        return false;
    }

    // Applies the journal's finished operations; returns the one in flight, if any.
    bool readJournal(std::optional<Op>& pending) {
        FILE* f = std::fopen((dir / "journal").c_str(), "r");
        if (!f) {
            return true; // killed before it opened the journal
        }
        char buf[96];
        while (std::fgets(buf, sizeof buf, f)) {
            const std::size_t len = std::strlen(buf);
            if (len == 0 || buf[len - 1] != '\n') {
                break; // torn by the kill
            }
            char tag = 0;
            Op op;
            if (!parseLine(buf, tag, op)) {
                std::fclose(f);
                return fail(std::string("bad journal line: ") + buf);
            }
            if (tag == 'I') {
                if (pending) {
                    std::fclose(f);
                    return fail("two operations begun without the first finishing");
                }
                pending = op;
            } else {
                if (!pending || format(*pending) != format(op)) {
                    std::fclose(f);
                    return fail("an operation finished that was not begun: " + format(op));
                }
                model.apply(op);
                ++operations;
                pending.reset();
            }
        }
        std::fclose(f);
        return true;
    }

    bool check(std::mt19937& rng) {
        std::optional<Op> pending;
        if (!readJournal(pending)) {
            return false;
        }
        int errors = 0;
        platform::Log::setSink([&](platform::LogLevel level, std::string_view m) {
            if (level == platform::LogLevel::Error) {
                ++errors;
                std::fprintf(stderr, "game_kill: store error: %.*s\n", static_cast<int>(m.size()),
                             m.data());
            }
        });
        const bool opened = PrefStore::open(dir / "prefs.db");
        platform::Log::setSink({});
        if (!opened || errors > 0) {
            return fail("the store did not open cleanly after a kill");
        }
        const Economy found = Economy::read();
        if (pending) {
            ++inFlight;
            Economy landed = model;
            landed.apply(*pending);
            if (found == landed && !(landed == model)) {
                model = landed;
                ++operations;
                ++inFlightLanded;
            } else if (!(found == model)) {
                return fail("killed during " + format(*pending) + ": the store holds " +
                            found.describe() + "; it may hold " + model.describe() + " or " +
                            landed.describe());
            }
        } else if (!(found == model)) {
            return fail("the store holds " + found.describe() + " but the game finished with " +
                        model.describe());
        }
        // The wallet is the sum of what was credited and charged, and nothing else.
        if (model.wallet != model.credits - model.charges + adjustments) {
            return fail("wallet " + std::to_string(model.wallet) + " is not the credits " +
                        std::to_string(model.credits) + " less the charges " +
                        std::to_string(model.charges));
        }
        refill(rng);
        PrefStore::close();
        std::error_code ec;
        fs::remove(dir / "journal", ec);
        return true;
    }

    // Between rounds the wallet is sometimes refilled or run down, and the shop sometimes
    // emptied, so that purchases keep coming, both affordable and not.
    void refill(std::mt19937& rng) {
        const unsigned pick = rng() % 16;
        if (pick == 0) {
            const long long target = static_cast<long long>(rng() % 25000);
            adjustments += target - model.wallet;
            model.wallet = target;
            PrefStore::setInt("TotalCoins", static_cast<int>(target));
        } else if (pick == 1) {
            for (int n = 1; n <= 4; ++n) {
                PrefStore::deleteKey("car" + std::to_string(n + 1));
                PrefStore::deleteKey("r" + std::to_string(n));
                PrefStore::deleteKey("c" + std::to_string(n));
            }
            model.car = {};
            model.rim = {};
            model.color = {};
        }
    }
};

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
    const int kills = options.kills;
    const unsigned seed = options.seed;
    const int maxDelayMs = options.maxDelayMs;
    const fs::path dir = options.dir;
    const fs::path content = options.content;
    const bool ownDir = options.ownDir;

    setenv("CARPARK_NO_BROWSER", "1", 1);
    platform::Resources::setContentRoot(content);
    carpark::app::registerAllTypes();
    platform::Input::reset();
    if (!platform::Scenes::loadBuildList(content / "builds/difficulty.json")) {
        return 2;
    }
    const int menuIndex = platform::Scenes::indexOf("MainMenu");
    const int levelIndex = platform::Scenes::indexOf("GamePlay");
    std::unique_ptr<platform::Engine> engine = carpark::app::makeEngine(seed);

    std::mt19937 rng(seed);
    Judge judge;
    judge.dir = dir;
    constexpr int kBlock = 20;
    int held = -1;
    int menuRounds = 0;
    int levelRounds = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int k = 0; k < kills; ++k) {
        const bool menu = (k / kBlock) % 2 == 0;
        const int want = menu ? menuIndex : levelIndex;
        if (held != want) {
            // Loaded with the store closed: the scene's starts, which read the store, run in
            // the child's first frame.
            if (!engine->loadSceneNow(want)) {
                std::fprintf(stderr, "game_kill: the scene %d did not load\n", want);
                return 2;
            }
            held = want;
        }
        const unsigned childSeed = static_cast<unsigned>(rng());
        const int difficulty = 1 + static_cast<int>(rng() % 2);
        const int level = 1 + static_cast<int>(rng() % kLevels);
        // Most kills wait until the child plays; some land in opening the store and starting.
        const bool waitForPlay = rng() % 8 != 0;
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            std::perror("pipe");
            return 2;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 2;
        }
        if (pid == 0) {
            ::close(ready[0]);
            // The game's own info lines ("ad show" ...) would drown the report; errors stay.
            platform::Log::setSink([](platform::LogLevel lvl, std::string_view m) {
                if (lvl == platform::LogLevel::Error) {
                    std::fprintf(stderr, "game_kill: child error: %.*s\n",
                                 static_cast<int>(m.size()), m.data());
                }
            });
            if (!PrefStore::open(dir / "prefs.db")) {
                _exit(3);
            }
            Journal journal{
                ::open((dir / "journal").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)};
            if (journal.fd < 0) {
                _exit(4);
            }
            auto signalReady = [&] {
                const char byte = 1;
                (void)!write(ready[1], &byte, 1);
            };
            Player player(*engine, journal, childSeed);
            if (menu) {
                player.playMenu(signalReady);
            }
            // The level page's choice, as its buttons store it.
            PrefStore::setInt("Difficulty", difficulty);
            PrefStore::setInt(difficulty == 1 ? "CurrentLevel_Easy" : "CurrentLevel_Hard", level);
            PrefStore::setInt("TutHand", 1);
            player.playLevel(difficulty, level, signalReady);
        }
        ::close(ready[1]);
        if (waitForPlay) {
            pollfd p{ready[0], POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) {
                std::fprintf(stderr, "game_kill: the child never started playing\n");
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return 1;
            }
        }
        ::close(ready[0]);
        std::this_thread::sleep_for(
            std::chrono::microseconds(rng() % (static_cast<unsigned>(maxDelayMs) * 1000u + 1u)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "game_kill: the child ended by itself (status %d) at kill %d\n",
                         WEXITSTATUS(status), k + 1);
            return 1;
        }
        (menu ? menuRounds : levelRounds) += 1;
        if (!judge.check(rng)) {
            std::fprintf(stderr, "game_kill: failed after kill %d of %d (store kept in %s)\n",
                         k + 1, kills, dir.c_str());
            return 1;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("game_kill: %d kills (%d in the menu, %d in a level), %lld committed operations, "
                "%lld in flight at the kill (%lld of them landed), 0 inconsistent states, "
                "%.1f s\n",
                kills, menuRounds, levelRounds, judge.operations, judge.inFlight,
                judge.inFlightLanded, seconds);
    std::printf("game_kill: wallet %lld = %lld credited - %lld charged %+lld refilled\n",
                judge.model.wallet, judge.model.credits, judge.model.charges, judge.adjustments);
    if (ownDir) {
        fs::remove_all(dir);
    }
    return 0;
}
