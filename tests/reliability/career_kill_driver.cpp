// Plays the shipped career menu headless (cars, the endless mode, levels, paints, wheel sets,
// upgrades and video rewards) and kills it at random moments; after each kill the store must
// open and hold the state of every purchase the game finished, plus at most the one it was
// doing, and the wallet must be what was credited less what was charged.
//
//   career_kill_driver --kills N [--seed S] [--dir DIR] [--max-delay-ms MS] [--content DIR]
//
// The parent holds the career menu loaded and forks each child from it, in the loop of
// kill_loop.h. See docs/reliability.md.
#include "ads/reward_system.h"
#include "garage/vehicle_customizations.h"
#include "kill_loop.h"
#include "menus/data_loader.h"
#include "menus/main_behaviours.h"
#include "menus/modes_system.h"
#include "platform/dispatch.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

using platform::PrefStore;
using platform::SceneObject;

namespace {

// The career catalogue as the player is promised it, written out here so that a wrong price
// in the game shows as a mismatch.
constexpr int kCars = 5;
constexpr std::array<int, kCars> kCarPrice{0, 1500, 2000, 3500, 5000};
constexpr std::array<const char*, kCars> kCarName{"Scout", "Metro", "Ranger", "Comet", "Titan"};
constexpr int kEndlessPrice = 3000;
constexpr int kLastLevel = 14; // Settings.TotalLevels of the shipped content
constexpr int kPaints = 6;
constexpr std::array<int, kPaints> kPaintPrice{0, 100, 100, 150, 200, 250};
constexpr int kWheels = 5;
constexpr std::array<int, kWheels> kWheelPrice{0, 100, 150, 200, 300};
constexpr std::array<int, 3> kUpgradePrice{150, 300, 600};
constexpr int kVideo = 100;
constexpr int kStart = 100;

int levelPrice(int n) {
    return n >= 2 && n <= 8 ? 1000 : (n == 9 || n == 10) ? 200 : 0;
}
std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// The operations: S menu start, K car, M endless mode, V next level, P paint, H wheel set,
// U upgrade, R video reward; a is the car, b the paint or wheel set.
using killtest::Op;
constexpr const char* kKinds = "SKMVPHUR";

struct Model {
    long long wallet = 0;
    bool started = false;
    std::array<bool, kCars> car{};
    bool endless = false;
    std::array<bool, kLastLevel + 1> level{};
    std::array<std::array<bool, kPaints>, kCars> paint{};
    std::array<std::array<bool, kWheels>, kCars> wheel{};
    std::array<int, kCars> upgrade{1, 1, 1, 1, 1};
    long long credits = 0;
    long long charges = 0;

    friend bool operator==(const Model& x, const Model& y) {
        return x.wallet == y.wallet && x.started == y.started && x.car == y.car &&
               x.endless == y.endless && x.level == y.level && x.paint == y.paint &&
               x.wheel == y.wheel && x.upgrade == y.upgrade;
    }
    bool pay(long long price) {
        if (wallet < price) {
            return false;
        }
        wallet -= price;
        charges += price;
        return true;
    }
    void apply(const Op& op) {
        switch (op.kind) {
        case 'S':
            if (!started) {
                credits += kStart - wallet;
                wallet = kStart;
                started = true;
            }
            break;
        case 'K':
            if (op.a >= 1 && !car[at(op.a)] && pay(kCarPrice[at(op.a)])) {
                car[at(op.a)] = true;
            }
            break;
        case 'M':
            if (!endless && pay(kEndlessPrice)) {
                endless = true;
            }
            break;
        case 'V':
            for (int n = 2; n <= kLastLevel; ++n) {
                if (!level[at(n)]) {
                    if (pay(levelPrice(n))) {
                        level[at(n)] = true;
                    }
                    break;
                }
            }
            break;
        case 'P':
            if (!paint[at(op.a)][at(op.b)] && pay(kPaintPrice[at(op.b)])) {
                paint[at(op.a)][at(op.b)] = true;
            }
            break;
        case 'H':
            if (!wheel[at(op.a)][at(op.b)] && pay(kWheelPrice[at(op.b)])) {
                wheel[at(op.a)][at(op.b)] = true;
            }
            break;
        case 'U': {
            int& l = upgrade[at(op.a)];
            if (l <= 3 && pay(kUpgradePrice[at(l - 1)])) {
                ++l;
            }
            break;
        }
        case 'R': {
            long long next = std::min<long long>(wallet + kVideo, INT_MAX);
            credits += next - wallet;
            wallet = next;
            break;
        }
        default:
            break;
        }
    }
    static Model read() {
        Model m;
        m.started = PrefStore::hasKey("Coins");
        m.wallet = PrefStore::getInt("Coins", 0);
        for (int i = 1; i < kCars; ++i) {
            m.car[at(i)] = !PrefStore::getString("Vehicle" + std::to_string(i)).empty();
        }
        m.endless = !PrefStore::getString("Endless").empty();
        for (int n = 2; n <= kLastLevel; ++n) {
            m.level[at(n)] = !PrefStore::getString("Level" + std::to_string(n)).empty();
        }
        for (int c = 0; c < kCars; ++c) {
            const std::string name = kCarName[at(c)];
            for (int k = 0; k < kPaints; ++k) {
                m.paint[at(c)][at(k)] = PrefStore::hasKey(name + "-Color-" + std::to_string(k));
            }
            for (int k = 0; k < kWheels; ++k) {
                m.wheel[at(c)][at(k)] = PrefStore::hasKey(name + "-Wheel-" + std::to_string(k));
            }
            m.upgrade[at(c)] = PrefStore::getInt(name + "-Current_Level-", 1);
        }
        return m;
    }
    std::string describe() const {
        std::string s = "wallet " + std::to_string(wallet) + ", cars ";
        for (bool b : car) {
            s += b ? '1' : '0';
        }
        s += endless ? ", endless" : ", no endless";
        s += ", levels ";
        for (int n = 2; n <= kLastLevel; ++n) {
            s += level[at(n)] ? '1' : '0';
        }
        s += ", upgrades ";
        for (int l : upgrade) {
            s += std::to_string(l);
        }
        return s;
    }
};

// ---- the child: a player ------------------------------------------------------------------

class Player {
  public:
    Player(platform::Engine& engine, const killtest::Journal& journal, unsigned seed)
        : m_engine(engine), m_journal(journal), m_rng(seed) {}

    template <class Act> void run(const Op& op, Act&& act) {
        killtest::record<Model>(m_journal, op, std::forward<Act>(act));
    }

    SceneObject& at(const std::string& path) {
        SceneObject* o = platform::Scenes::active().findPath(path);
        if (!o) {
            killtest::childFails(path + " is not in the scene");
        }
        return *o;
    }
    void show(const std::string& path) { at(path).setActive(true); }
    /// A click on the button at path, as a press delivers it (one dispatch scope); a button
    /// that cannot be clicked (a closed pop-up) takes nothing, as a finger gets nothing there.
    void click(const std::string& path) {
        auto* b = at(path).getComponent<platform::Button>();
        if (!b) {
            killtest::childFails(path + " has no button");
        }
        b->click();
    }
    /// Puts car c on the car page, as browsing to it does.
    void showCar(int c) {
        show("/UI/CarSelection");
        carpark::DataLoader::Instance->CurrentActiveCarIndex = c;
        platform::DispatchScope scope;
        carpark::MainBehaviours::Instance->CarsLocker();
        carpark::MainBehaviours::Instance->HideInactiveCarsAndShowActiveOnly();
        carpark::Vehicle_Customizations::Instance->SetValues();
    }
    /// A car the garage takes presses for: one that is owned.
    int ownedCar() {
        Model m = Model::read();
        for (int tries = 0; tries < 8; ++tries) {
            int c = static_cast<int>(m_rng() % kCars);
            if (c == 0 || m.car[static_cast<std::size_t>(c)]) {
                return c;
            }
        }
        return 0;
    }

    [[noreturn]] void play(const std::function<void()>& ready) {
        run(Op{'S'}, [&] { m_engine.runFrames(3); });
        if (!carpark::DataLoader::Instance || !carpark::MainBehaviours::Instance ||
            !carpark::Vehicle_Customizations::Instance) {
            killtest::childFails("the career menu did not start");
        }
        auto* modes = at("/MenuSystems").getComponent<carpark::ModesSystem>();
        auto* rewards = at("/MenuSystems").getComponent<carpark::RewardSystem>();
        const std::string G = "/UI/CarSelection/Customizations/";
        ready();
        for (;;) {
            const unsigned pick = m_rng() % 16;
            if (pick <= 3) {
                const int c = 1 + static_cast<int>(m_rng() % (kCars - 1));
                showCar(c);
                show("/UI/CarConfirmation");
                run(Op{'K', c}, [&] { click("/UI/CarConfirmation/Confirm"); });
            } else if (pick == 4) {
                modes->ModeToUnlock = "Endless";
                show("/UI/ModeConfirmation");
                run(Op{'M'}, [&] { click("/UI/ModeConfirmation/Confirm"); });
            } else if (pick <= 6) {
                show("/UI/LevelSelection");
                show("/UI/LevelSelection/UnlockLevel");
                click("/UI/LevelSelection/UnlockLevel");
                show("/UI/LevelConfirmation");
                run(Op{'V'}, [&] { click("/UI/LevelConfirmation/Confirm"); });
            } else if (pick <= 9) {
                const int c = ownedCar();
                const int k = static_cast<int>(m_rng() % kPaints);
                showCar(c);
                click(G + "Paint/" + std::to_string(k));
                run(Op{'P', c, k}, [&] { click(G + "ColorPopUp/Confirm"); });
            } else if (pick <= 12) {
                const int c = ownedCar();
                const int k = static_cast<int>(m_rng() % kWheels);
                showCar(c);
                click(G + "Wheels/" + std::to_string(k));
                run(Op{'H', c, k}, [&] { click(G + "WheelPopUp/Confirm"); });
            } else if (pick <= 14) {
                const int c = ownedCar();
                showCar(c);
                click(G + "Stats/Upgrade");
                run(Op{'U', c}, [&] { click(G + "UpgradePopUp/Confirm"); });
            } else {
                run(Op{'R'}, [&] {
                    platform::DispatchScope scope;
                    rewards->VideoCoins();
                });
            }
            // Close whatever the operation opened, as the player answers it.
            for (const char* p :
                 {"/UI/CarResult", "/UI/ModeResult", "/UI/NotEnoughCoins", "/UI/RewardResult",
                  "/UI/CarConfirmation", "/UI/ModeConfirmation", "/UI/LevelConfirmation"}) {
                at(p).setActive(false);
            }
            for (const char* p : {"ColorPopUp", "WheelPopUp", "UpgradePopUp"}) {
                at(G + p).setActive(false);
            }
            m_engine.runFrames(1 + static_cast<int>(m_rng() % 2));
        }
    }

  private:
    platform::Engine& m_engine;
    const killtest::Journal& m_journal;
    std::mt19937 m_rng;
};

// ---- the parent: the judge ----------------------------------------------------------------

// Now and then the wallet is refilled or run down, or the shop emptied, so that purchases keep
// coming, affordable and not.
void stir(killtest::Judge<Model>& judge, std::mt19937& rng) {
    Model& model = judge.model;
    if (!model.started) {
        return;
    }
    const auto pick = static_cast<unsigned>(rng() % 12);
    if (pick <= 1) {
        judge.setWallet("Coins", static_cast<long long>(rng() % 12000));
    } else if (pick == 2) {
        for (int i = 1; i < kCars; ++i) {
            PrefStore::deleteKey("Vehicle" + std::to_string(i));
        }
        PrefStore::deleteKey("Endless");
        for (int n = 2; n <= kLastLevel; ++n) {
            PrefStore::deleteKey("Level" + std::to_string(n));
        }
        for (int c = 0; c < kCars; ++c) {
            const std::string name = kCarName[at(c)];
            for (int k = 0; k < kPaints; ++k) {
                PrefStore::deleteKey(name + "-Color-" + std::to_string(k));
            }
            for (int k = 0; k < kWheels; ++k) {
                PrefStore::deleteKey(name + "-Wheel-" + std::to_string(k));
            }
            for (const char* s : {"-Current_Level-", "-Acceleration-", "-Braking-", "-Handling-"}) {
                PrefStore::deleteKey(name + s);
            }
        }
        Model fresh;
        fresh.started = true;
        fresh.wallet = model.wallet;
        fresh.credits = model.credits;
        fresh.charges = model.charges;
        model = fresh;
    }
}

} // namespace

int main(int argc, char** argv) {
    killtest::Options options;
    options.content = CARPARK_SOURCE_DIR "/content";
    if (int code = killtest::parse(argc, argv, options, "carpark-career-kill", true); code != 0) {
        return code;
    }
    std::unique_ptr<platform::Engine> engine = killtest::startGame(options, "builds/career.json");
    if (!engine) {
        return 2;
    }
    // Loaded with the store closed: the menu's starts, which read the store, run in the
    // child's first frames.
    if (!engine->loadSceneNow(0)) {
        std::fprintf(stderr, "career_kill: the career menu did not load\n");
        return 2;
    }
    killtest::Judge<Model> judge;
    judge.dir = options.dir;
    judge.kinds = kKinds;
    judge.stir = [&](std::mt19937& rng) { stir(judge, rng); };

    killtest::Flow flow;
    flow.name = "career_kill";
    flow.prepare = [](int, std::mt19937&) { return true; };
    flow.play = [&](const killtest::Journal& journal, unsigned seed,
                    const std::function<void()>& ready) {
        Player(*engine, journal, seed).play(ready);
    };
    flow.judge = [&](std::mt19937& rng) { return judge.check(rng); };
    flow.report = [&](double seconds) {
        std::printf("career_kill: %d kills, %lld committed operations, %lld in flight at the kill "
                    "(%lld of them landed), 0 inconsistent states, %.1f s\n",
                    options.kills, judge.operations, judge.inFlight, judge.inFlightLanded, seconds);
        std::printf("career_kill: wallet %lld = %lld credited - %lld charged %+lld refilled\n",
                    judge.model.wallet, judge.model.credits, judge.model.charges,
                    judge.adjustments);
    };
    return killtest::runKills(options, flow);
}
