// A disk that fills up in play: nothing the player does is shown as done unless it was saved,
// and the screen says plainly why not until the player closes the message.
#include "career_fixture.h"
#include "flow_fixture.h"

#include "ads/reward_system.h"
#include "garage/store.h"
#include "garage/vehicle_customizations.h"
#include "level/gameplay.h"
#include "level/gameplay_new.h"
#include "level_objects/precise_parking.h"
#include "menus/main_behaviours.h"
#include "platform/autopilot.h"
#include "platform/detail/sqlite_fault_vfs.h"
#include "platform/dispatch.h"
#include "platform/physics.h"
#include "platform/save_notice.h"
#include "platform/tween.h"
#include "platform/vehicle.h"

using platform::PrefStore;
using platform::SaveNotice;
using platform::detail::FaultError;
using platform::detail::FaultStep;
using platform::detail::FaultVfs;

namespace flows {
namespace {

// The difficulty flow with its store opened through the fault shim, so a test can play normally,
// fill the disk at a chosen step, check that nothing was kept or shown, then call
// FaultVfs::reset() and repeat the step with room again.
class SaveFailureFlow : public DifficultyFlow {
  protected:
    // The order matters: the base makes the world and its store, then the shim and the log switch
    // are set, and reopening the store puts both to use. Any message left over is closed last, so
    // that SaveNotice::showing() speaks for this test alone.
    void SetUp() override {
        DifficultyFlow::SetUp();
        FaultVfs::install();
        // Without the commit log, which would keep a change on a full disk until its room is
        // used up: here a full disk fails the commit itself, as it does once the log is full.
        PrefStore::useCommitLog(false);
        world.reopenStore(); // now through the fault shim
        SaveNotice::dismiss();
    }
    // Faults go first, so that the base's own teardown does not run on a full disk. The commit log
    // is a static switch that outlives the fixture, so it is turned back on for whichever test
    // runs next.
    void TearDown() override {
        FaultVfs::reset();
        SaveNotice::dismiss();
        DifficultyFlow::TearDown();
        PrefStore::useCommitLog(true);
    }
    // The fault begins with the next write and the tests count on it holding until
    // FaultVfs::reset(), through retries and several seconds of play.
    void fillTheDisk() { FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull); }
};

// The purchase is tried twice with the same tap, first without room and then with it. The first
// try is checked in the store, on the panel and in the message, since each could wrongly show the
// car as bought.
TEST_F(SaveFailureFlow, ACarBoughtOnAFullDiskIsNeitherShownNorChargedAndTheCauseStaysOnScreen) {
    PrefStore::setInt("WelcomeReward", 1);
    PrefStore::setInt("TotalCoins", 4000);
    open("MainMenu");
    press("/Canvas/MainPanel/PlayButton");
    press("/Canvas/CarPanel/NextButton");
    // Filled only now: the 4000 coins and whatever the menus store on the way have to be kept
    // first, so that the purchase is what fails.
    fillTheDisk();
    press("/Canvas/CarPanel/BuyButton");
    world.runFor(0.1);

    EXPECT_FALSE(shown("/Canvas/CarPanel/PurchaseSuccess"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 4000);
    EXPECT_EQ(PrefStore::getInt("car2"), 0);
    EXPECT_EQ(text("/Canvas/CarPanel/CoinBar/Coins"), "4000");
    EXPECT_TRUE(shown("/Canvas/CarPanel/BuyButton"));
    EXPECT_FALSE(shown("/Canvas/CarPanel/SelectButton"));
    ASSERT_TRUE(SaveNotice::showing());
    // The message has two parts to check: that the change was not saved, and the cause, a full
    // disk.
    EXPECT_NE(SaveNotice::text().find("could not be saved"), std::string::npos)
        << SaveNotice::text();
    EXPECT_NE(SaveNotice::text().find("disk is full"), std::string::npos) << SaveNotice::text();
    world.runFor(5.0);
    EXPECT_TRUE(SaveNotice::showing()) << "the message stays until the player closes it";

    // Room again: the same tap buys the car, and it stays bought.
    FaultVfs::reset();
    SaveNotice::dismiss();
    press("/Canvas/CarPanel/BuyButton");
    EXPECT_TRUE(shown("/Canvas/CarPanel/PurchaseSuccess"));
    EXPECT_FALSE(SaveNotice::showing());
    // Reopened so that the values below come from what was stored, not from what the running store
    // still holds. The car costs 1500, so 4000 - 1500 = 2500; a charge left over from the failed
    // try would give 1000.
    world.reopenStore();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 2500);
    EXPECT_EQ(PrefStore::getInt("car2"), 1);
}

// The rim goes through the shop's handler directly instead of a button on the panel; its argument,
// 2, is the number in the key Rim2.
TEST_F(SaveFailureFlow, ARimBoughtOnAFullDiskIsNotOwned) {
    PrefStore::setInt("WelcomeReward", 1);
    PrefStore::setInt("TotalCoins", 4000);
    open("MainMenu");
    press("/Canvas/MainPanel/PlayButton");
    fillTheDisk();
    carpark::Store* store = carpark::Store::instance.get();
    ASSERT_NE(store, nullptr);
    {
        // The scope closes before the checks, as a real press would be over by then.
        platform::DispatchScope tap; // as a button press runs it
        store->btn_buy_rim1(2);
    }
    world.runFor(0.1);
    EXPECT_FALSE(shown("/Canvas/CarPanel/PurchaseSuccess"));
    EXPECT_NE(store->Rim_Status->text, "Purchased");
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 4000);
    EXPECT_EQ(PrefStore::getInt("Rim2"), 0);
    EXPECT_TRUE(SaveNotice::showing());
}

// Completing is not a single tap but something the level tries while the car stands in the bay.
// The test therefore needs the car parked on a full disk, and then no further input once there is
// room.
TEST_F(SaveFailureFlow, ALevelParkedOnAFullDiskShowsNoCompletePanelAndIsNotMarkedDone) {
    playLevel(true, 1);
    platform::SceneObject* holder = find("/EasyLevels/Level1/Autopilot");
    ASSERT_NE(holder, nullptr);
    auto* pilot = holder->getComponent<platform::Autopilot>();
    // The autopilot needs its car before it is enabled; it then drives the level unaided.
    pilot->car = game().activecar->getComponent<platform::CarController>();
    pilot->setEnabled(true);
    fillTheDisk();
    // Parked (the gauge fills) but never shown as complete while nothing can be saved.
    bool parked = runUntil(
        [&] {
            // The full gauge is the sign of a parked car here, because the complete panel, the
            // usual sign, must stay hidden. Waiting for the panel instead would only run out the
            // 45 seconds.
            return find("/HUD/ParkingGauge/Fill")->getComponent<platform::Image>()->fillAmount() ==
                   1.0f;
        },
        45.0);
    ASSERT_TRUE(parked) << "Easy 1 was not parked";
    // Time enough for a panel that comes late to show itself, with the car still in the bay.
    world.runFor(4.0);
    EXPECT_FALSE(shown("/HUD/CompletePanel"));
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy_Done1"), 0);
    EXPECT_FALSE(PrefStore::hasKey("cp.stars.easy.1")); // the record goes with the progress
    ASSERT_TRUE(SaveNotice::showing());
    EXPECT_NE(SaveNotice::text().find("disk is full"), std::string::npos);

    // Once the disk has room, the car still in the bay completes the level, and it is stored.
    FaultVfs::reset();
    SaveNotice::dismiss();
    // Nothing is pressed or driven here: the level has to try again by itself within 5 seconds.
    ASSERT_TRUE(runUntil([&] { return shown("/HUD/CompletePanel"); }, 5.0));
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy_Done1"), 1);
    EXPECT_FALSE(SaveNotice::showing());
    world.reopenStore();
    EXPECT_GE(PrefStore::getInt("cp.stars.easy.1"), 1);
    EXPECT_GT(PrefStore::getInt("cp.time.easy.1"), 0);
}

// The same arrangement over the career flow, whose store and screens are its own; the order of the
// steps in SetUp and TearDown matters for the same reasons.
class CareerSaveFailureFlow : public CareerFlow {
  protected:
    void SetUp() override {
        CareerFlow::SetUp();
        FaultVfs::install();
        // Without the commit log, which would keep a change on a full disk until its room is
        // used up: here a full disk fails the commit itself, as it does once the log is full.
        PrefStore::useCommitLog(false);
        world.reopenStore(); // now through the fault shim
        SaveNotice::dismiss();
    }
    void TearDown() override {
        FaultVfs::reset();
        SaveNotice::dismiss();
        CareerFlow::TearDown();
        PrefStore::useCommitLog(true);
    }
};

// Car 1 counts as not owned while the key Vehicle1 is missing, and the Select button then reads
// "Buy". Both are checked after the failure, so neither the store nor the button may run ahead of
// the other.
TEST_F(CareerSaveFailureFlow, ACarUnlockedOnAFullDiskIsNeitherShownNorCharged) {
    PrefStore::setInt("Coins", 2000);
    PrefStore::setString("Rate", "Hide");
    openMenu();
    toCar(1);
    press("/UI/CarSelection/Select");
    ASSERT_TRUE(shown("/UI/CarConfirmation"));
    FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull);
    press("/UI/CarConfirmation/Confirm");
    world.runFor(0.1);

    EXPECT_FALSE(shown("/UI/CarResult")) << "no result is shown for a purchase not kept";
    EXPECT_EQ(PrefStore::getInt("Coins"), 2000);
    EXPECT_FALSE(PrefStore::hasKey("Vehicle1"));
    EXPECT_EQ(text("/UI/CarSelection/Select"), "Buy");
    ASSERT_TRUE(SaveNotice::showing());
    EXPECT_NE(SaveNotice::text().find("disk is full"), std::string::npos) << SaveNotice::text();

    // Room again: the same purchase goes through and stays.
    FaultVfs::reset();
    SaveNotice::dismiss();
    // The whole purchase is made again from the Select button, since the failed try leaves no
    // confirmation to answer.
    press("/UI/CarSelection/Select");
    press("/UI/CarConfirmation/Confirm");
    ASSERT_TRUE(shown("/UI/CarResult"));
    EXPECT_NE(text("/UI/CarResult/Box").find("Unlocked Successfully"), std::string::npos);
    world.reopenStore();
    EXPECT_EQ(PrefStore::getString("Vehicle1"), "Unlocked");
    // The price is asked of the game, so a change of price does not break this check.
    EXPECT_EQ(PrefStore::getInt("Coins"), 2000 - carpark::MainBehaviours::carPrice(1));
}

// The reward is paid when the advert ends, some time after the press, so the failure has to be
// timed to fall between the two.
TEST_F(CareerSaveFailureFlow, AVideoWatchedOnAFullDiskIsNotShownAsEarned) {
    PrefStore::setInt("Coins", 1000);
    PrefStore::setString("Rate", "Hide");
    openMenu();
    press("/UI/MainMenu/Store");
    world.stepFrames(10); // the coin panel's video has loaded
    ASSERT_TRUE(platform::UiSystem::press(*find("/UI/Store/Watch")));
    ASSERT_TRUE(runUntil([] { return platform::Adverts::showing(); }, 1.0));
    // Filled while the advert is on screen: earlier, another write could be the one to fail;
    // later, the reward would already be stored.
    FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull);
    ASSERT_TRUE(platform::Adverts::waitOut(world.engine()));
    world.stepFrames(3);

    EXPECT_FALSE(shown("/UI/RewardResult")) << "no reward is shown that was not kept";
    EXPECT_EQ(PrefStore::getInt("Coins"), 1000);
    // The balance on screen counts towards its value, so the end of the count is compared, not the
    // figure it happens to show in this frame.
    EXPECT_EQ(
        platform::TextTween::target(*find("/UI/CoinBar/Coins")->getComponent<platform::Text>()),
        "1000")
        << "the balance shows what is kept";
    ASSERT_TRUE(SaveNotice::showing());
    EXPECT_NE(SaveNotice::text().find("disk is full"), std::string::npos) << SaveNotice::text();

    // Room again: the next video pays and stays paid.
    FaultVfs::reset();
    SaveNotice::dismiss();
    // The first video is used up; these frames let the next one load before Watch is pressed
    // again.
    world.stepFrames(10);
    press("/UI/Store/Watch");
    world.stepFrames(2);
    EXPECT_EQ(text("/UI/RewardResult/Box"), carpark::RewardSystem::kSuccessful);
    world.reopenStore();
    // One video pays 100, so 1000 + 100 = 1100. A result of 1200 would mean that the failed reward
    // was paid late as well.
    EXPECT_EQ(PrefStore::getInt("Coins"), 1100);
}

// Paint, wheels and upgrades share one course: open the offer, confirm it on a full disk, check
// that all is as before, then confirm it again with room.
TEST_F(CareerSaveFailureFlow, GaragePurchasesOnAFullDiskAreNeitherOwnedNorCharged) {
    const std::string g = "/UI/CarSelection/Customizations/";
    // Paths and key for one purchase; the button that confirms it is found as popUp + "/Confirm".
    struct Case {
        const char* what;
        std::string open, popUp, lock; // lock: the overlay that stays while not owned
        std::string stored;            // the key the purchase writes (of car 1)
    };
    // The upgrade has no lock overlay, so its lock is empty and that check is skipped.
    const Case cases[] = {
        {"a paint", g + "Paint/2", g + "ColorPopUp", g + "Paint/ColorLock2", "-Color-2"},
        {"a wheel set", g + "Wheels/2", g + "WheelPopUp", g + "Wheels/WheelLock2", "-Wheel-2"},
        {"an upgrade", g + "Stats/Upgrade", g + "UpgradePopUp", "", "-Current_Level-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultVfs::reset();
        SaveNotice::dismiss();
        // Each case starts from an empty store with 1000 coins and car 1 unlocked, so what the
        // case before bought cannot pass for this one's purchase.
        PrefStore::clearAll();
        PrefStore::setInt("Coins", 1000);
        PrefStore::setString("Rate", "Hide");
        PrefStore::setString("Vehicle1", "Unlocked");
        openMenu();
        toCar(1);
        auto& garage = *carpark::Vehicle_Customizations::Instance;
        auto& car = *garage.current();
        const std::string key = car.name + c.stored;
        // Read before the offer opens, because opening a paint's offer previews it on the body.
        const platform::Color stored = car.Body->drawMaterial().color();
        press(c.open);
        ASSERT_TRUE(shown(c.popUp));
        FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull);
        press(c.popUp + "/Confirm");
        world.runFor(1.0);

        EXPECT_FALSE(shown(c.popUp)) << "the offer closes unanswered";
        EXPECT_EQ(PrefStore::getInt("Coins"), 1000);
        EXPECT_FALSE(PrefStore::hasKey(key));
        // The coin text may still be counting, so it is given up to 3 seconds to arrive at 1000.
        EXPECT_TRUE(runUntil([&] { return text("/UI/CoinBar/Coins") == "1000"; }, 3.0))
            << "the coin panel settles on what is kept";
        if (!c.lock.empty()) {
            EXPECT_TRUE(shown(c.lock));
        }
        EXPECT_EQ(car.Body->drawMaterial().color(), stored) << "the stored paint, not the preview";
        EXPECT_EQ(text(g + "Stats/Level"), "Level 1");
        ASSERT_TRUE(SaveNotice::showing());
        EXPECT_NE(SaveNotice::text().find("disk is full"), std::string::npos) << SaveNotice::text();

        // Room again: the same purchase goes through and stays.
        FaultVfs::reset();
        SaveNotice::dismiss();
        press(c.open);
        press(c.popUp + "/Confirm");
        EXPECT_FALSE(SaveNotice::showing());
        world.reopenStore();
        EXPECT_TRUE(PrefStore::hasKey(key));
        // The three prices differ, so the check is only that something was charged.
        EXPECT_LT(PrefStore::getInt("Coins"), 1000);
    }
}

// Finishing is tried three times: once on a full disk, once with room, and once more after it has
// already paid.
TEST_F(CareerSaveFailureFlow, AParkFinishedOnAFullDiskShowsNoCompletePanelAndPaysNothing) {
    PrefStore::setInt("Coins", 120);
    PrefStore::setString("Tutorial", "Watch");
    openIndex(1);
    carpark::GamePlay& game = *carpark::GamePlay::instance;
    platform::SceneObject& bay = *find("/Levels/Level1/Bay");
    auto& grader = *bay.getComponent<carpark::PreciseParking>();
    auto& volume = *bay.getComponent<platform::Collider>();
    volume.setEnabled(true);
    platform::SceneObject& car = *game.activecar;
    // Set along the bay's forward and turned to the bay's heading, with no pitch or roll, so the
    // grader can accept the pose without any driving.
    car.transform().setPosition(bay.transform().position() + bay.transform().forward() * 2.0f);
    car.transform().setEulerAngles({0, bay.transform().eulerAngles().y, 0});
    auto& body = *car.getComponent<platform::Collider>();
    // Calling the trigger handler directly lets the test choose the moment of each try.
    const auto finish = [&] {
        platform::DispatchScope trigger; // as the physics step runs it
        grader.onTriggerStay(body);
    };
    FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull);
    finish();
    world.stepFrames(2);

    EXPECT_FALSE(shown("/HUD/Complete"));
    EXPECT_EQ(PrefStore::getInt("Coins"), 120);
    EXPECT_EQ(text("/HUD/CoinBox/Coins"), "120");
    EXPECT_TRUE(volume.enabled()) << "the car still in the bay may finish again";
    EXPECT_FALSE(PrefStore::hasKey("cp.stars.career.1")); // the record goes with the reward
    ASSERT_TRUE(SaveNotice::showing());
    EXPECT_NE(SaveNotice::text().find("disk is full"), std::string::npos) << SaveNotice::text();

    // Room again: the park finishes, pays once and is kept.
    FaultVfs::reset();
    SaveNotice::dismiss();
    // Worked out before finishing, from the time passed so far: at 30 it would be 2 * (120 + 30) =
    // 300.
    const int paid = 2 * (120 + game.timepassed);
    finish();
    world.stepFrames(2);
    EXPECT_TRUE(shown("/HUD/Complete"));
    // A second finish on a completed park must add nothing; the balance below would show it.
    finish();
    world.reopenStore();
    EXPECT_EQ(PrefStore::getInt("Coins"), paid);
    EXPECT_GE(PrefStore::getInt("cp.stars.career.1"), 1);
}

// Next has to store the new level number before it loads, because the scene picks its level from
// the store. If the number is not kept, loading would bring back level 7.
TEST_F(CareerSaveFailureFlow, NextOnAFullDiskStaysOnTheFinishedLevel) {
    PrefStore::setString("Level", "7");
    PrefStore::setString("Tutorial", "Watch");
    openIndex(1);
    // The panel is switched on directly, as only its Next button matters here and not how the
    // level was finished.
    find("/HUD/Complete")->setActive(true);
    FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull);
    press("/HUD/Complete/NextButton");
    // Long enough for a wrongly started load to take the panel away.
    world.runFor(2.0);

    EXPECT_TRUE(shown("/HUD/Complete")) << "not loading level 7 again as if it were 8";
    EXPECT_EQ(PrefStore::getString("Level"), "7");
    EXPECT_EQ(carpark::GamePlay::instance->storedLevel(), 7);
    ASSERT_TRUE(SaveNotice::showing());

    FaultVfs::reset();
    SaveNotice::dismiss();
    press("/HUD/Complete/NextButton");
    EXPECT_TRUE(runUntil(
        [] {
            // The instance is tested first, since this runs in frames while one level is replaced
            // by the next and there may be none.
            return carpark::GamePlay::instance && carpark::GamePlay::instance->storedLevel() == 8;
        },
        10.0));
}

} // namespace
} // namespace flows
