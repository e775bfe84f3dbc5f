// The difficulty flow's economy against a small reference model: random sequences of purchases,
// coin pick-ups, level completions, paid continues, pauses and restarted levels, with the
// store closed and reopened in between. After every step the wallet and everything owned or
// done must read as the model says.
#include "economy_model.h"
#include "garage/store.h"
#include "level/gameplay_new.h"
#include "level_objects/level_signals.h"
#include "store_fixture.h"

#include "platform/audio.h"
#include "platform/dispatch.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/time.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using carpark::CollectCoin;
using carpark::GameplayNew;
using platform::DispatchScope;
using platform::PrefStore;
using platform::SceneObject;

using economy::at;
using economy::kCarPrice;
using economy::kCoin;
using economy::kColorPrice;
using economy::kContinue;
using economy::kRimPrice;
using economy::Model;

// The car page of store_fixture.h, with a level controller, the player's car and coins beside
// it, so that both ends of the economy run in one world.
class Economy : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Audio::setBackend(std::make_shared<platform::RecordingAudioBackend>());
        GameplayNew::instance.reset();
        GameplayNew::isPaused = false;
        CollectCoin::count = 0;
        carpark::FailGame::count = false;
        carpark::Parking::count = false;
        car = &SceneObject::create("Car");
        car->setLayer(8);
        carCollider = &car->addComponent<platform::BoxCollider>();
        bystander = &SceneObject::create("Bystander");
        bystanderCollider = &bystander->addComponent<platform::BoxCollider>();
        startLevel();
        frames();
    }
    void TearDown() override { platform::Time::setTimeScale(1.0f); }

    // Two frames of 1/60 s hold a physics step at full speed; a paused level (time scale
    // 0.0001) gets its two frames and no more.
    void frames() { s.world.stepFrames(2); }

    // A fresh controller, as a replay's reload makes one.
    void startLevel() {
        if (game) {
            game->object().destroy();
        }
        SceneObject& manager = SceneObject::create("GameManager");
        manager.addComponent<platform::AudioSource>();
        game = &manager.addComponent<GameplayNew>();
        game->activecar = car;
        game->last_checkPointPosistion = car;
    }

    CollectCoin& newCoin() {
        SceneObject& o = SceneObject::create("Coin");
        o.addComponent<platform::SphereCollider>().isTrigger = true;
        return o.addComponent<CollectCoin>();
    }

    // The coin's trigger, as the physics step dispatches it.
    static void touch(CollectCoin& coin, platform::Collider& who) {
        DispatchScope trigger;
        coin.onTriggerEnter(who);
    }

    template <class F> static void handler(F&& f) {
        DispatchScope scope;
        f();
    }

    void expectStore(const Model& want, const std::string& after) {
        const Model got = Model::read();
        ASSERT_EQ(got.wallet, want.wallet) << after;
        ASSERT_EQ(got.car, want.car) << after;
        ASSERT_EQ(got.rim, want.rim) << after;
        ASSERT_EQ(got.color, want.color) << after;
        ASSERT_EQ(got.done, want.done) << after;
    }

    testsupport::LogRecorder log;
    garagetest::StoreScene s;
    SceneObject* car = nullptr;
    platform::Collider* carCollider = nullptr;
    SceneObject* bystander = nullptr;
    platform::Collider* bystanderCollider = nullptr;
    GameplayNew* game = nullptr;
};

class EconomyRandom : public Economy, public ::testing::WithParamInterface<unsigned> {};

TEST_P(EconomyRandom, EveryStepLeavesTheWalletAndOwnershipTheModelPredicts) {
    std::mt19937 rng(GetParam());
    Model model;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 3000; ++step) {
        std::string what;
        switch (pick(14)) {
        case 0: {
            // Browse to a car, then buy it (car 1 is free and buys nothing).
            const int target = pick(5);
            handler([&] {
                while (s.store->count < target) {
                    s.store->Next();
                }
                while (s.store->count > target) {
                    s.store->Previous();
                }
                s.store->btn_buy();
            });
            model.buy(model.car, kCarPrice, target);
            what = "car " + std::to_string(target);
            break;
        }
        case 1:
        case 2: {
            const int n = pick(6) - (pick(8) == 0 ? 1 : 0); // -1 and 5 buy nothing
            handler([&] { s.store->btn_buy_rim1(n); });
            model.buy(model.rim, kRimPrice, n);
            what = "rim " + std::to_string(n);
            break;
        }
        case 3:
        case 4: {
            const int n = pick(6);
            handler([&] { s.store->btn_buy_Color(n); });
            model.buy(model.color, kColorPrice, n);
            what = "colour " + std::to_string(n);
            break;
        }
        case 5:
        case 6: {
            CollectCoin& coin = newCoin();
            frames();
            touch(coin, *carCollider);
            model.credit(kCoin);
            // The same coin again in the same step, and a body that is not the player's car:
            // neither banks anything.
            touch(coin, *carCollider);
            touch(coin, *bystanderCollider);
            // Gone at once rather than 0.1 s later: a paused level would keep every coin.
            handler([&] { coin.Coindestroy(); });
            what = "coin";
            break;
        }
        case 7: {
            const int difficulty = pick(4); // 0 and 3 play no level
            const int level = pick(11);     // 0 and 10 write no progress
            handler([&] {
                // The level page's choice, then the completion, in one commit.
                PrefStore::setInt("Difficulty", difficulty);
                PrefStore::setInt(difficulty == 2 ? "CurrentLevel_Hard" : "CurrentLevel_Easy",
                                  level);
                game->LevelComplete();
            });
            model.complete(difficulty, level);
            what = "complete " + std::to_string(difficulty) + "/" + std::to_string(level);
            break;
        }
        case 8: {
            // A crash, then the paid continue, pressed however the panel's button was set.
            carpark::FailGame::count = true;
            frames();
            handler([&] { game->setLastPosition(); });
            model.paidContinue();
            what = "continue";
            break;
        }
        case 9: {
            // Paused, a purchase or a continue behind the pause panel, then resumed: a stuck
            // near-zero time scale would hold every 2 s message sequence of the walk.
            handler([&] { game->Pause(); });
            frames();
            if (pick(2) == 0) {
                handler([&] { game->setLastPosition(); });
                model.paidContinue();
            } else {
                handler([&] { s.store->btn_buy_rim1(1); });
                model.buy(model.rim, kRimPrice, 1);
            }
            handler([&] { game->Resume(); });
            what = "pause";
            break;
        }
        case 10:
            startLevel();
            frames();
            what = "restart";
            break;
        case 11:
            s.world.reopenStore();
            what = "reopen";
            break;
        case 12: {
            // Wallets at the edges: near the 32-bit top, one coin below a price, empty.
            const std::array<long long, 5> edges{INT_MAX - pick(120), 499, kRimPrice[3] - 1,
                                                 kCarPrice[4], pick(30000)};
            model.wallet = edges[at(pick(5))];
            PrefStore::setInt("TotalCoins", static_cast<int>(model.wallet));
            what = "wallet " + std::to_string(model.wallet);
            break;
        }
        default:
            // An empty shop, so that purchases keep coming.
            if (pick(4) == 0) {
                DispatchScope batch;
                for (int n = 1; n <= 4; ++n) {
                    PrefStore::deleteKey("car" + std::to_string(n + 1));
                    PrefStore::deleteKey("r" + std::to_string(n));
                    PrefStore::deleteKey("c" + std::to_string(n));
                }
                model.car = {};
                model.rim = {};
                model.color = {};
            }
            frames();
            what = "step";
            break;
        }
        expectStore(model, "step " + std::to_string(step) + ": " + what);
        if (HasFatalFailure()) {
            return;
        }
    }
    // The last state survives a reopen as well, and no save failed on the way.
    s.world.reopenStore();
    expectStore(model, "final reopen");
    EXPECT_EQ(log.errorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EconomyRandom, ::testing::Values(1u, 7u, 20261223u));

// The cases the random walk must not miss, each from a set wallet and shop.
TEST_F(Economy, EdgesOfThePurchaseAndContinueRules) {
    struct Case {
        const char* name;
        int wallet;
        const char* ownedKey; // pre-owned item key, or null
        int ownedValue;
        std::function<void(carpark::Store&, GameplayNew&)> act;
        int walletAfter;
        const char* key; // key to check afterwards, or null
        int keyAfter;
    };
    const std::vector<Case> cases{
        {"exact price buys and leaves 0", 1500, nullptr, 0,
         [](carpark::Store& st, GameplayNew&) { st.btn_buy_rim1(3); }, 0, "r3", 3},
        {"one coin short buys nothing", 1499, nullptr, 0,
         [](carpark::Store& st, GameplayNew&) { st.btn_buy_rim1(3); }, 1499, "r3", 0},
        {"an owned rim is not charged again", 5000, "r2", 2,
         [](carpark::Store& st, GameplayNew&) { st.btn_buy_rim1(2); }, 5000, "r2", 2},
        {"an owned colour is not charged again", 6000, "c3", 3,
         [](carpark::Store& st, GameplayNew&) { st.btn_buy_Color(3); }, 6000, "c3", 3},
        {"a rim key of the wrong value is not ownership", 5000, "r2", 1,
         [](carpark::Store& st, GameplayNew&) { st.btn_buy_rim1(2); }, 4000, "r2", 2},
        {"an owned car is not charged again", 20000, "car3", 1,
         [](carpark::Store& st, GameplayNew&) {
             st.Next();
             st.Next();
             st.btn_buy();
         },
         20000, "car3", 1},
        {"continue at 500 leaves 0", 500, nullptr, 0,
         [](carpark::Store&, GameplayNew& g) { g.setLastPosition(); }, 0, nullptr, 0},
        {"continue at 499 is refused", 499, nullptr, 0,
         [](carpark::Store&, GameplayNew& g) { g.setLastPosition(); }, 499, nullptr, 0},
        {"a negative wallet buys nothing", -100, nullptr, 0,
         [](carpark::Store& st, GameplayNew&) { st.btn_buy_Color(1); }, -100, "c1", 0},
        {"the most expensive item at the 32-bit top", INT_MAX, nullptr, 0,
         [](carpark::Store& st, GameplayNew&) {
             for (int i = 0; i < 4; ++i) {
                 st.Next();
             }
             st.btn_buy();
         },
         INT_MAX - 10000, "car5", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrefStore::clearAll();
        s.store->count = 0;
        PrefStore::setInt("TotalCoins", c.wallet);
        if (c.ownedKey) {
            PrefStore::setInt(c.ownedKey, c.ownedValue);
        }
        handler([&] { c.act(*s.store, *game); });
        s.world.reopenStore();
        EXPECT_EQ(PrefStore::getInt("TotalCoins"), c.walletAfter);
        if (c.key) {
            EXPECT_EQ(PrefStore::getInt(c.key), c.keyAfter);
        }
    }
}

TEST_F(Economy, CoinsSaturateAtTheTopOfTheWalletAndStayBankedAfterARestart) {
    PrefStore::setInt("TotalCoins", INT_MAX - 20);
    CollectCoin& first = newCoin();
    CollectCoin& second = newCoin();
    frames();
    touch(first, *carCollider);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), INT_MAX);
    touch(second, *carCollider);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), INT_MAX) << "a full wallet must not wrap";
    // A paused, then restarted level takes nothing back.
    handler([&] { game->Pause(); });
    startLevel();
    frames();
    s.world.reopenStore();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), INT_MAX);
    EXPECT_EQ(CollectCoin::count, 2 * kCoin);
}

} // namespace
