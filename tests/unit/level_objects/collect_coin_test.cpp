/*
 * Checks coin pick-ups by handing the trigger callback the collider of the car or of another
 * object. A pick-up adds 50 to the static tally of the level and, in the same call, to the stored
 * wallet, plays the controller's sound and leaves the coin to vanish shortly after. The fixture
 * starts from a wallet of 1000 and a recording audio backend.
 */
#include "level_objects/collect_coin.h"

#include "level/gameplay_new.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <limits>

using namespace carpark;
using platform::PrefStore;

namespace {

const char* kScene = R"({"name":"Coins","objects":[
  {"name":"Controller","components":[{"type":"AudioSource"},{"type":"GameplayNew","CollectSFX":"coin"}]},
  {"name":"Coin1","position":[0,0,10],"components":[{"type":"SphereCollider","isTrigger":true},{"type":"CollectCoin"}]},
  {"name":"Coin2","position":[0,0,20],"components":[{"type":"SphereCollider","isTrigger":true},{"type":"CollectCoin"}]},
  {"name":"Coin3","position":[0,0,30],"components":[{"type":"SphereCollider","isTrigger":true},{"type":"CollectCoin"}]},
  {"name":"Car","layer":8,"position":[5,0,0],"components":[{"type":"BoxCollider"}]},
  {"name":"Prop","layer":0,"position":[-5,0,0],"components":[{"type":"BoxCollider"}]}
]})";

class CollectCoinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        audio = std::make_shared<platform::RecordingAudioBackend>();
        platform::Audio::setBackend(audio);
        // A tally as if left by an earlier level, set before loading so that a test can see it
        // return to 0.
        CollectCoin::count = 350;
        PrefStore::setInt("TotalCoins", 1000);
        scene = &world.loadSceneText(kScene);
        world.stepFrames(1);
    }
    void TearDown() override { platform::Audio::setBackend(nullptr); }

    CollectCoin* coin(int i) {
        platform::SceneObject* o = scene->findPath("/Coin" + std::to_string(i));
        // Null once the coin's object is gone, which lets a test ask whether the coin still
        // exists.
        return o ? o->getComponent<CollectCoin>() : nullptr;
    }
    platform::Collider& collider(std::string_view p) {
        return *scene->findPath(p)->getComponent<platform::Collider>();
    }

    testsupport::TestWorld world;
    platform::Scene* scene = nullptr;
    std::shared_ptr<platform::RecordingAudioBackend> audio;
};

TEST_F(CollectCoinTest, ThreeCoinsTallyAHundredFiftyAndBankEachAtOnce) {
    EXPECT_EQ(CollectCoin::count, 0);
    for (int i = 1; i <= 3; ++i) {
        coin(i)->onTriggerEnter(collider("/Car"));
        // Read inside the loop, where it must be 1050, 1100 and 1150: banking the whole tally at
        // the end of the level would fail here.
        EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1000 + 50 * i);
    }
    EXPECT_EQ(CollectCoin::count, 150);
    EXPECT_EQ(audio->plays.size(), 3u);
    EXPECT_EQ(audio->plays[0].clip, "coin");

    // Banked for good: the wallet survives leaving the level.
    world.engine().newScene("Elsewhere");
    world.reopenStore();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1150);
}

TEST_F(CollectCoinTest, ACoinIsPickedUpOnceAndGoneAPointOneSecondLater) {
    coin(1)->onTriggerEnter(collider("/Car"));
    // The coin outlives its pick-up by 0.1 s, so a second contact can still reach it and must add
    // nothing.
    coin(1)->onTriggerEnter(collider("/Car"));
    EXPECT_EQ(CollectCoin::count, 50);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1050);
    EXPECT_FALSE(coin(1)->object().getComponent<platform::SphereCollider>()->enabled());
    // Still within the delay; the second run reaches 0.15 s, when the object has to be gone.
    world.runFor(0.05);
    EXPECT_NE(coin(1), nullptr);
    world.runFor(0.1);
    EXPECT_EQ(scene->findPath("/Coin1"), nullptr);
    EXPECT_NE(coin(2), nullptr);
}

TEST_F(CollectCoinTest, OtherLayersCollectNothing) {
    // Prop is on layer 0, the car on layer 8.
    coin(1)->onTriggerEnter(collider("/Prop"));
    EXPECT_EQ(CollectCoin::count, 0);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1000);
    EXPECT_TRUE(audio->plays.empty());
}

TEST_F(CollectCoinTest, AFullWalletStaysAtTheLimit) {
    // Room for 10 more where the coin brings 50: a plain sum would overflow int, so the wallet has
    // to stop at the maximum and the other 40 are lost.
    PrefStore::setInt("TotalCoins", std::numeric_limits<int>::max() - 10);
    coin(1)->onTriggerEnter(collider("/Car"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), std::numeric_limits<int>::max());
}

TEST_F(CollectCoinTest, AMissingWalletStartsFromZero) {
    // Removes the 1000 set by the fixture, so the result is 50 and not 1050.
    PrefStore::deleteKey("TotalCoins");
    coin(2)->onTriggerEnter(collider("/Car"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 50);
}

} // namespace
