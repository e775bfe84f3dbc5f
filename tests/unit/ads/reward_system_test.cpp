// The career coin panel: the wallet it creates, its reveal, coin credits at the 32-bit limits,
// the outcome messages and the rewarded video offered for coins.
#include "ads_fixture.h"

#include "ads/reward_system.h"
#include "platform/app.h"
#include "platform/tween.h"
#include "platform/ui.h"

#include <limits>

using carpark::RewardSystem;
using platform::PrefStore;
using platform::SceneObject;
using platform::ShowResult;

namespace {

// Adds a freshly built coin panel to the adverts fixture. The pointers refer to objects owned by
// the scene of the latest make() call, so references from an earlier call must not be used after
// it.
class RewardSystemTest : public AdsTest {
  protected:
    /// A panel with its balance text, result panel (a text inside) and not-enough panel.
    RewardSystem& make(bool override = false, int value = 0) {
        // A new scene for each call lets one test start the panel several times, as a player
        // returning to the menu would, while the stored wallet carries over.
        world->engine().newScene("Menu");
        SceneObject& root = SceneObject::create("Canvas");
        coins = &SceneObject::create("Coins", &root).addComponent<platform::Text>();
        SceneObject& result = SceneObject::create("Result", &root);
        resultText = &SceneObject::create("Message", &result).addComponent<platform::Text>();
        // The result and not-enough panels begin hidden, so that finding them active later proves
        // that the component opened them.
        result.setActive(false);
        notEnough = &SceneObject::create("NotEnough", &root);
        notEnough->setActive(false);
        RewardSystem& r = SceneObject::create("Rewards").addComponent<RewardSystem>();
        r.CoinsValue = coins;
        r.Result = &result;
        r.NotEnoughCoins = notEnough;
        r.OverrideCoins = override;
        r.Overridevalue = value;
        r.RewardedAdUnit = kRewarded;
        // The fields have to be filled before this frame, in which the component starts and reads
        // the wallet, the override and the ad unit.
        world->stepFrames(1);
        return r;
    }
    platform::Text* coins = nullptr;
    platform::Text* resultText = nullptr;
    SceneObject* notEnough = nullptr;
};

// The default of -1 shows that the 100 was really stored. Without the override an existing 340 is
// kept; with it the wallet goes back to 5000 on every start, even after it was changed to 12.
TEST_F(RewardSystemTest, ANewPlayerStartsWithAHundredAndAnOverrideResetsEveryStart) {
    make();
    EXPECT_EQ(PrefStore::getInt("Coins", -1), 100);
    EXPECT_EQ(platform::TextTween::target(*coins), "100");
    PrefStore::setInt("Coins", 340);
    make();
    EXPECT_EQ(PrefStore::getInt("Coins"), 340) << "an existing wallet is kept";
    make(true, 5000);
    EXPECT_EQ(PrefStore::getInt("Coins"), 5000);
    PrefStore::setInt("Coins", 12);
    make(true, 5000);
    EXPECT_EQ(PrefStore::getInt("Coins"), 5000);
}

TEST_F(RewardSystemTest, TheBalanceReadsInFullAtTheEndOfEachPassAndANewRevealReplacesTheOld) {
    RewardSystem& r = make();
    world->runFor(1.0);
    EXPECT_NE(coins->text, "100") << "still scrambling";
    PrefStore::setInt("Coins", 4321);
    r.UpdateCoins();
    // The balance is written in full at once, before the new reveal begins to scramble it.
    EXPECT_EQ(coins->text, "4321");
    EXPECT_EQ(platform::TextTween::target(*coins), "4321");
    world->runFor(3.0);
    world->stepFrames(1);
    bool full = false;
    // The frame on which the text is complete is not fixed, so up to 240 frames are searched for
    // it. Text beginning with 100 would come from the first reveal, which must have been stopped
    // or both would write to the same label.
    for (int i = 0; i < 240 && !full; ++i) {
        world->stepFrames(1);
        full = coins->text == "4321";
        EXPECT_NE(coins->text.find("100"), 0u) << "the old reveal still runs: " << coins->text;
    }
    EXPECT_TRUE(full);
    // A wallet that does not exist shows 50 at once and reveals 0.
    PrefStore::deleteKey("Coins");
    r.UpdateCoins();
    EXPECT_EQ(coins->text, "50");
    EXPECT_EQ(platform::TextTween::target(*coins), "0");
}

// A missing wallet counts as 50, so adding 25 gives 75. Charges may take the balance below zero,
// 10 - 50 = -40, and sums beyond either end of int stay at that end.
TEST_F(RewardSystemTest, AddCoinsAcceptsChargesAndHoldsAtTheLimits) {
    RewardSystem& r = make();
    struct Case {
        int before; // INT_MIN stands for a missing key
        int amount;
        int after;
    };
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // The lowest case starts from kMin + 1 because kMin itself marks the missing key.
    for (Case c : {Case{kMin, 25, 75}, Case{340, -40, 300}, Case{10, -50, -40},
                   Case{kMax - 5, 100, kMax}, Case{kMin + 1, -100, kMin}}) {
        SCOPED_TRACE(testing::Message() << c.before << " + " << c.amount);
        if (c.before == kMin) {
            PrefStore::deleteKey("Coins");
        } else {
            PrefStore::setInt("Coins", c.before);
        }
        r.AddCoins(c.amount);
        EXPECT_EQ(PrefStore::getInt("Coins"), c.after);
        EXPECT_EQ(coins->text, std::to_string(c.after));
    }
}

TEST_F(RewardSystemTest, OutcomesShowTheirTwoLineMessages) {
    RewardSystem& r = make();
    PrefStore::setInt("Coins", 340);
    r.VideoCoins();
    EXPECT_EQ(PrefStore::getInt("Coins"), 440);
    EXPECT_TRUE(resultText->object().activeInHierarchy());
    EXPECT_EQ(resultText->text, "Congratulation \r\n You Have Earned Reward");
    // The carriage return and line feed together make one break, and the space after them stays at
    // the front of the second line.
    EXPECT_EQ(resultText->lines().size(), 2u);
    EXPECT_EQ(resultText->lines()[1], " You Have Earned Reward");
    const std::pair<void (RewardSystem::*)(), const char*> outcomes[] = {
        {&RewardSystem::Failed, "Failed \r\n Try Again Later"},
        {&RewardSystem::Skip, "Failed \r\n Don't Skip The Video"},
        {&RewardSystem::NoInternet, "No Internet \r\n Connect To Internet & Try Again"},
        {&RewardSystem::NotAvailable, "No Video Available \r\n Try Again Later"},
    };
    for (auto [fn, message] : outcomes) {
        (r.*fn)();
        EXPECT_EQ(resultText->text, message);
    }
    r.NotEnoughCoinsCallBack();
    EXPECT_TRUE(notEnough->activeSelf());
    PrefStore::setString("Tutorial", "Watch");
    // The stored key goes only when true is passed; false leaves it as it was.
    r.ShowTutorial(false);
    EXPECT_TRUE(PrefStore::hasKey("Tutorial"));
    r.ShowTutorial(true);
    EXPECT_FALSE(PrefStore::hasKey("Tutorial"));
}

TEST_F(RewardSystemTest, AVideoForCoinsPaysAHundredSavedOnlyWhenWatchedAndSaysHowItEnded) {
    struct Case {
        const char* name;
        bool fills;         // a video is loaded when the player asks
        bool reachable;     // the device is online
        ShowResult how;     // how the video ends, when one plays
        int coins;          // the wallet after, from 20
        const char* result; // the message shown
    };
    const Case cases[] = {
        {"watched", true, true, ShowResult::Finished, 120, RewardSystem::kSuccessful},
        {"skipped", true, true, ShowResult::Skipped, 20, RewardSystem::kSkip},
        {"failed", true, true, ShowResult::Failed, 20, RewardSystem::kFailed},
        {"no video loaded", false, true, ShowResult::Finished, 20, RewardSystem::kNotAvailable},
        {"offline", true, false, ShowResult::Finished, 20, RewardSystem::kNoInternet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (!c.fills) {
            // Scripted before the panel is made, because the panel requests its video when it
            // starts.
            sim->scriptLoad(platform::AdKind::RewardedVideo, false);
        }
        sim->scriptOutcome(platform::AdKind::RewardedVideo, c.how);
        RewardSystem& r = make();
        // Set after make(), whose start would otherwise create the wallet with 100. UpdateCoins
        // then makes 20 the revealed balance, which the cases that pay nothing are checked
        // against.
        PrefStore::setInt("Coins", 20);
        r.UpdateCoins();
        // The video has to finish loading before the press. In the offline case it is loaded too,
        // so the message there comes from the reachability check and not from a missing video.
        settle();
        platform::App::setReachability(c.reachable ? platform::Reachability::ViaLocalAreaNetwork
                                                   : platform::Reachability::NotReachable);
        r.WatchVideoForCoins();
        // Long enough for both outcomes: a video that plays to its end, and one that does not open
        // and is given up after the wait.
        world->runFor(carpark::AdsManager::kOpenWait + sim->settings().showSeconds + 1.0);
        EXPECT_EQ(PrefStore::getInt("Coins"), c.coins);
        EXPECT_EQ(resultText->text, c.result);
        EXPECT_EQ(platform::TextTween::target(*coins), std::to_string(c.coins));
        EXPECT_FALSE(PrefStore::hasPending()) << "the credit is saved at once";
        EXPECT_FALSE(PrefStore::hasKey("Cash")) << "the career reward is coins, not the other "
                                                   "wallet";
    }
    // Reachability is global and the last case leaves it offline, so it is restored for later
    // tests.
    platform::App::setReachability(platform::Reachability::ViaLocalAreaNetwork);
}

// Three presses during one video show it once and pay once, 20 + 100 = 120. When it has ended and
// the next one has loaded, a new press pays again, giving 220.
TEST_F(RewardSystemTest, PressingAgainWhileTheVideoRunsPaysOnceAndAfterItPaysAgain) {
    RewardSystem& r = make();
    PrefStore::setInt("Coins", 20);
    settle();
    r.WatchVideoForCoins();
    r.WatchVideoForCoins();
    world->stepFrames(3);
    r.WatchVideoForCoins(); // the video on the screen holds the game: as a tap behind it
    playOut();
    EXPECT_EQ(PrefStore::getInt("Coins"), 120);
    EXPECT_EQ(sim->showCalls(platform::AdKind::RewardedVideo), 1);
    settle();
    r.WatchVideoForCoins();
    playOut();
    EXPECT_EQ(PrefStore::getInt("Coins"), 220);
}

// The panel is destroyed before the video ends, so the credit must reach the stored wallet without
// relying on the panel or its texts still being there.
TEST_F(RewardSystemTest, AVideoWatchedAfterThePanelIsGoneStillPays) {
    RewardSystem& r = make();
    PrefStore::setInt("Coins", 20);
    settle();
    r.WatchVideoForCoins();
    r.object().destroy();
    playOut();
    EXPECT_EQ(PrefStore::getInt("Coins"), 120);
}

} // namespace
