// The menus of the difficulty flow on the shipped scenes: splash, welcome bonus, store, and the
// road from the level page into the level scene.
#include "flow_fixture.h"

#include "level/gameplay_new.h"
#include "menus/level_selection.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

#include <cmath>

using carpark::GameplayNew;
using platform::PrefStore;

namespace flows {
namespace {

TEST_F(DifficultyFlow, SplashOpensTheMainMenuAfterThreeSeconds) {
    open("Splash");
    // The two runs bracket the three-second delay: 2.8 s falls short of it, and the next 0.4 s
    // ends at 3.2 s, past it, so neither check hangs on the exact frame of the change.
    world.runFor(2.8);
    EXPECT_EQ(sceneName(), "Splash");
    world.runFor(0.4);
    EXPECT_EQ(sceneName(), "MainMenu");
    EXPECT_TRUE(shown("/Canvas/MainPanel"));
}

// Nothing is written to the store first, so the test relies on starting without a WelcomeReward
// flag and with an empty wallet.
TEST_F(DifficultyFlow, TheFirstVisitGrantsTheWelcomeBonusOnceAndARestartGrantsNothing) {
    open("MainMenu");
    EXPECT_TRUE(shown("/Canvas/WelcomePanel"));
    // Coins and flag are checked before OK is pressed: opening the menu is what grants the bonus,
    // and the button only closes the panel.
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 500);
    EXPECT_EQ(PrefStore::getInt("WelcomeReward"), 1);
    EXPECT_EQ(text("/Canvas/MainPanel/CoinBar/Coins"), "500");
    press("/Canvas/WelcomePanel/Box/OkButton");
    EXPECT_FALSE(shown("/Canvas/WelcomePanel"));

    // Back to the menu within the run, then a restart of the game on the same data.
    open("MainMenu");
    EXPECT_FALSE(shown("/Canvas/WelcomePanel"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 500);
    world.reopenStore();
    open("Splash");
    // 3.2 s carries the splash past its three seconds, so the menu is reached by the same road as
    // on a real start.
    world.runFor(3.2);
    ASSERT_EQ(sceneName(), "MainMenu");
    EXPECT_FALSE(shown("/Canvas/WelcomePanel"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 500);
    EXPECT_EQ(text("/Canvas/MainPanel/CoinBar/Coins"), "500");
}

TEST_F(DifficultyFlow, BuyingCarTwoChargesItsPriceOnlyWhenTheWalletCoversIt) {
    struct Case {
        int coins;
        bool bought;
    };
    // The cases sit on the edge of the price of 1500: exactly 1500 buys and leaves 0, 1499 is
    // refused and stays 1499, and 2600 buys and leaves 1100.
    for (Case c : {Case{1500, true}, Case{1499, false}, Case{2600, true}}) {
        SCOPED_TRACE(testing::Message() << c.coins << " coins");
        // The passes share one store, so the car bought in the pass before has to be taken back.
        // The welcome flag is set because otherwise opening the menu would add 500 coins, and 1499
        // would become enough.
        PrefStore::deleteKey("car2");
        PrefStore::setInt("WelcomeReward", 1);
        PrefStore::setInt("TotalCoins", c.coins);
        open("MainMenu");
        press("/Canvas/MainPanel/PlayButton");
        press("/Canvas/CarPanel/NextButton");
        // An ASSERT, because each price and button check after it is about car 2 and means nothing
        // with another car on the turntable.
        ASSERT_TRUE(shown("/Showroom/Turntable/Car2"));
        EXPECT_EQ(text("/Canvas/CarPanel/PriceTag/Price"), "1500");
        EXPECT_FALSE(shown("/Canvas/CarPanel/SelectButton"));

        press("/Canvas/CarPanel/BuyButton");
        EXPECT_EQ(PrefStore::getInt("TotalCoins"), c.bought ? c.coins - 1500 : c.coins);
        EXPECT_EQ(PrefStore::getInt("car2"), c.bought ? 1 : 0);
        EXPECT_EQ(shown("/Canvas/CarPanel/PurchaseSuccess"), c.bought);
        EXPECT_EQ(shown("/Canvas/CarPanel/NotEnoughCoins"), !c.bought);
        EXPECT_EQ(text("/Canvas/CarPanel/PriceTag/Price"), c.bought ? "Purchased" : "1500");
        EXPECT_EQ(shown("/Canvas/CarPanel/SelectButton"), c.bought);
        EXPECT_EQ(shown("/Canvas/CarPanel/BuyButton"), !c.bought);
        // The label is compared with the stored wallet rather than a fixed number, so it has to be
        // refreshed after a purchase and stay right after a refusal.
        EXPECT_EQ(text("/Canvas/CarPanel/CoinBar/Coins"),
                  std::to_string(PrefStore::getInt("TotalCoins")));

        // Either message must have gone by itself 2.1 s after the press; no button is pressed to
        // close it.
        world.runFor(2.1);
        EXPECT_FALSE(shown("/Canvas/CarPanel/PurchaseSuccess"));
        EXPECT_FALSE(shown("/Canvas/CarPanel/NotEnoughCoins"));
    }
}

TEST_F(DifficultyFlow, ABoughtCarSurvivesARestartAndCannotBeChargedTwice) {
    PrefStore::setInt("WelcomeReward", 1);
    PrefStore::setInt("TotalCoins", 4000);
    open("MainMenu");
    press("/Canvas/MainPanel/PlayButton");
    press("/Canvas/CarPanel/NextButton");
    press("/Canvas/CarPanel/BuyButton");
    // 4000 - 1500 = 2500. A second charge would still be affordable and would leave 1000, so the
    // unchanged 2500 at the end really tells the two apart.
    ASSERT_EQ(PrefStore::getInt("TotalCoins"), 2500);

    world.reopenStore();
    open("MainMenu");
    press("/Canvas/MainPanel/PlayButton");
    // The store starts on car 1 again after a reload.
    EXPECT_TRUE(shown("/Showroom/Turntable/Car1"));
    press("/Canvas/CarPanel/NextButton");
    EXPECT_EQ(text("/Canvas/CarPanel/PriceTag/Price"), "Purchased");
    EXPECT_FALSE(shown("/Canvas/CarPanel/BuyButton"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 2500);
}

TEST_F(DifficultyFlow, EasyThreeWithSteeringLoadsTheLevelWithTheChosenCarLevelAndScheme) {
    PrefStore::setInt("WelcomeReward", 1);
    // Exactly the price of car 2, so the purchase empties the wallet and the level's HUD must show
    // 0 later on.
    PrefStore::setInt("TotalCoins", 1500);
    PrefStore::setInt("TutHand", 1);
    open("MainMenu");
    press("/Canvas/MainPanel/PlayButton");
    press("/Canvas/CarPanel/NextButton");
    press("/Canvas/CarPanel/BuyButton");
    press("/Canvas/CarPanel/SelectButton");
    EXPECT_TRUE(shown("/Canvas/ModePanel"));
    EXPECT_FALSE(shown("/Canvas/CarPanel"));
    press("/Canvas/ModePanel/EasyButton");
    EXPECT_TRUE(shown("/Canvas/EasyLevelPanel"));
    press("/Canvas/EasyLevelPanel/Page1/Level3");
    EXPECT_TRUE(shown("/Canvas/ControlPanel"));
    // The level and difficulty are written before a scheme is chosen.
    EXPECT_EQ(PrefStore::getInt("Difficulty"), 1);
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy"), 3);

    // Read just before the press, since earlier menu steps may have asked for adverts too; only
    // the difference of one counts.
    int interstitialsBefore = ads().interstitialRequests();
    // The top banner has to be up at this point, or finding no banner during the load would prove
    // nothing.
    ASSERT_EQ(bannersShown(), std::vector<platform::AdPosition>{platform::AdPosition::Top});
    platform::SceneObject* steering = find("/Canvas/ControlPanel/Box/SteeringButton");
    ASSERT_NE(steering, nullptr);
    std::string why;
    // No frame is stepped in this test between the press and the checks below, so they see what
    // the button's handler did by itself.
    ASSERT_TRUE(platform::UiSystem::press(*steering, &why)) << why;
    // Same handler: loading panel, scheme stored and the interstitial asked for.
    EXPECT_TRUE(shown("/Canvas/LoadingPanel"));
    EXPECT_EQ(PrefStore::getString("Control"), "Steering");
    EXPECT_EQ(ads().interstitialRequests(), interstitialsBefore + 1);

    // The bar follows the load on each physics step until the level replaces the menu; the
    // panel covers the screen, so the top banner steps aside until then.
    float lastFill = -1;
    bool barRose = false;
    int framesUnderBanners = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            // The scene is checked first because the filler is looked up and used without a null
            // check, which holds only while the menu is still there.
            if (sceneName() != "MainMenu") {
                return true;
            }
            float fill =
                find("/Canvas/LoadingPanel/Filler")->getComponent<platform::Image>()->fillAmount();
            // The first reading only sets a baseline: lastFill is still -1, and without the guard
            // a step from -1 to 0 would count as a rise. Later a step from, say, 0.2 to 0.4 sets
            // barRose, and it stays set.
            barRose = barRose || (lastFill >= 0 && fill > lastFill);
            lastFill = fill;
            // Frames are counted here and judged once after the load, so a banner that stays up
            // gives one failure with its length in frames instead of one failure per frame.
            framesUnderBanners += bannersShown().empty() ? 0 : 1;
            return false;
        },
        10.0));
    EXPECT_TRUE(barRose);
    EXPECT_EQ(framesUnderBanners, 0);
    ASSERT_EQ(sceneName(), "GamePlay");
    world.stepFrames(2);
    EXPECT_EQ(bannersShown(), std::vector<platform::AdPosition>{platform::AdPosition::Top});
    ASSERT_TRUE(GameplayNew::instance);
    GameplayNew& g = game();
    EXPECT_EQ(g.activecar.get(), find("/Cars/Car2"));
    // The whole row is checked, not just car 2, so a second car left active would be noticed. The
    // levels below get the same treatment, with the hard ones all expected to be off.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(shown("/Cars/Car" + std::to_string(i)), i == 2) << "car " << i;
    }
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(shown("/EasyLevels/Level" + std::to_string(n)), n == 3) << "easy " << n;
        EXPECT_FALSE(shown("/HardLevels/Level" + std::to_string(n))) << "hard " << n;
    }
    platform::Vec3 car = find("/Cars/Car2")->transform().position();
    platform::Vec3 start = find("/EasyStarts/Start3")->transform().position();
    // Only the ground position is compared, with 0.3 of play on each axis; the height is left out.
    EXPECT_NEAR(car.x, start.x, 0.3f);
    EXPECT_NEAR(car.z, start.z, 0.3f);
    EXPECT_EQ(platform::VehicleSettings::mobileControlType(),
              platform::MobileControlType::SteeringWheel);
    // The limit stays at 50 while the clock, read two frames into the level, already shows 00:49,
    // so the two are not expected to match.
    EXPECT_EQ(g.levelTime(), 50);
    EXPECT_EQ(GameplayNew::chkpoint, 3);
    EXPECT_EQ(text("/HUD/TopBar/TimeBox/Time"), "00:49");
    EXPECT_EQ(text("/HUD/TopBar/GatesBox/Checkpoints"), "0/3");
    // 1500 coins less the 1500 paid for car 2.
    EXPECT_EQ(text("/HUD/TopBar/WalletBox/Wallet"), "0");

    // A replay is the same level with the same car, though the store is long gone.
    press("/HUD/TopBar/PauseButton");
    press("/HUD/PausePanel/Box/ReplayButton");
    ASSERT_EQ(sceneName(), "GamePlay");
    ASSERT_TRUE(GameplayNew::instance);
    EXPECT_EQ(game().activecar.get(), find("/Cars/Car2"));
    EXPECT_TRUE(shown("/Cars/Car2"));
    EXPECT_FALSE(shown("/Cars/Car1"));
    EXPECT_TRUE(shown("/EasyLevels/Level3"));
    EXPECT_FALSE(shown("/HUD/PausePanel"));
    // Pausing slows time almost to a stop, so the replay has to set the scale back to 1 or the new
    // attempt would barely move.
    EXPECT_FLOAT_EQ(platform::Time::timeScale(), 1.0f);
    EXPECT_EQ(text("/HUD/TopBar/TimeBox/Time"), "00:49");
}

TEST_F(DifficultyFlow, TheHandHintShowsForSevenSecondsOnTheFirstLevelEverOnly) {
    PrefStore::setInt("WelcomeReward", 1);
    open("MainMenu");
    pickLevel(true, 1);
    press("/Canvas/ControlPanel/Box/ButtonsButton");
    ASSERT_TRUE(runUntil([this] { return sceneName() == "GamePlay"; }, 10.0));
    world.stepFrames(2);
    EXPECT_TRUE(shown("/HUD/TutHand"));
    // Read while the hint is still on screen: the flag is written when the hint appears, not when
    // it goes, so leaving the level early does not bring it back.
    EXPECT_EQ(PrefStore::getInt("TutHand"), 1);
    // No driving key is fed, so only time can end the hint. 6.5 s is still inside the seven
    // seconds, and another 0.6 s makes 7.1 s, just past them.
    world.runFor(6.5);
    EXPECT_TRUE(shown("/HUD/TutHand"));
    world.runFor(0.6);
    EXPECT_FALSE(shown("/HUD/TutHand"));

    press("/HUD/TopBar/PauseButton");
    press("/HUD/PausePanel/Box/ReplayButton");
    ASSERT_TRUE(GameplayNew::instance);
    // The replay loads the level afresh, and the stored flag is what keeps the hint away this
    // time.
    EXPECT_FALSE(shown("/HUD/TutHand"));
}

TEST_F(DifficultyFlow, TheHandHintGoesOnceTheCarHasMovedForwardsOrBackwards) {
    // Up drives forwards; Down brakes, then reverses from a standstill.
    for (platform::Key key : {platform::Key::Up, platform::Key::Down}) {
        PrefStore::setInt("WelcomeReward", 1);
        // The pass before has set this flag, and with it in place the hint would not appear for
        // the second key.
        PrefStore::deleteKey("TutHand");
        open("MainMenu");
        pickLevel(true, 1);
        press("/Canvas/ControlPanel/Box/ButtonsButton");
        ASSERT_TRUE(runUntil([this] { return sceneName() == "GamePlay"; }, 10.0));
        world.stepFrames(2);
        // The help panel is closed if it is up, before the start position is taken and a key is
        // held.
        if (shown("/HUD/ControlsHelpPanel")) {
            press("/HUD/ControlsHelpPanel/Box/OkButton");
        }
        ASSERT_TRUE(shown("/HUD/TutHand"));
        const platform::Vec3 from = game().activecar->transform().position();
        platform::Input::feedKey(key, true);
        // The limit of 5 s is shorter than the seven seconds the hint lasts by itself, so it is
        // the movement that has to remove it.
        ASSERT_TRUE(runUntil([this] { return !shown("/HUD/TutHand"); }, 5.0))
            << "the hint stays while the car moves with key " << static_cast<int>(key);
        platform::Input::feedKey(key, false);
        const platform::Vec3 car = game().activecar->transform().position();
        // The dot product with the car's forward axis gives a signed distance: above zero for Up,
        // below zero for Down. Negating it for Down lets one bound serve both, so -0.6 in reverse
        // becomes 0.6 and passes 0.4.
        const float along = platform::dot(car - from, game().activecar->transform().forward());
        EXPECT_GT(key == platform::Key::Up ? along : -along, 0.4f);
        // Together with the check above, this pins the moment the hint goes to between 0.4 and 1.5
        // units of travel.
        EXPECT_LT(platform::length(car - from), 1.5f) << "it stayed long after the car moved";
    }
}

TEST_F(DifficultyFlow, HardLevelsFromTheSecondPageLoadTheirOwnLevel) {
    // The first argument picks the difficulty, false being hard. The easy level of the same number
    // must stay off, and with no car bought the level gets car 1.
    playLevel(false, 7, "TiltButton");
    EXPECT_EQ(PrefStore::getInt("Difficulty"), 2);
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Hard"), 7);
    EXPECT_TRUE(shown("/HardLevels/Level7"));
    EXPECT_FALSE(shown("/EasyLevels/Level7"));
    EXPECT_EQ(game().activecar.get(), find("/Cars/Car1"));
    EXPECT_EQ(platform::VehicleSettings::mobileControlType(),
              platform::MobileControlType::GyroTilt);
}

TEST_F(DifficultyFlow, ALevelLoadsOnceWhateverIsPressedBeforeItHasLoaded) {
    PrefStore::setInt("WelcomeReward", 1);
    PrefStore::setInt("TutHand", 1);
    open("MainMenu");
    pickLevel(true, 3);
    const int interstitialsBefore = ads().interstitialRequests();
    press("/Canvas/ControlPanel/Box/SteeringButton");
    ASSERT_TRUE(shown("/Canvas/LoadingPanel"));
    ASSERT_TRUE(carpark::LevelSelection::instance);
    carpark::LevelSelection& page = *carpark::LevelSelection::instance;
    ASSERT_TRUE(page.asyncLoad());
    // The state serves as the identity of the running load: a second load would put a different
    // one behind asyncLoad().
    const auto first = page.asyncLoad()->state();
    // Presses that reach the page before the level replaces it (a second finger, a key): the
    // same scheme again, the other schemes, another level of either difficulty.
    page.steeringControl();
    page.buttonsControl();
    page.tiltControl();
    page.selectLevel(5);
    page.selectLevelHard(2);
    EXPECT_EQ(page.asyncLoad()->state(), first) << "a second load was started";
    EXPECT_EQ(PrefStore::getString("Control"), "Steering");
    EXPECT_EQ(PrefStore::getInt("Difficulty"), 1);
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy"), 3);
    // A missing key reads as 0 through getInt, so hasKey is the stricter question: the refused
    // hard level must not have been written at all.
    EXPECT_FALSE(PrefStore::hasKey("CurrentLevel_Hard"));
    EXPECT_EQ(ads().interstitialRequests(), interstitialsBefore + 1);
    ASSERT_TRUE(runUntil([this] { return sceneName() == "GamePlay"; }, 10.0));
    world.stepFrames(2);
    carpark::GameplayNew* level = GameplayNew::instance.get();
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(shown("/EasyLevels/Level3"));
    // A load that was merely queued could still replace the level a little later. The extra second
    // gives it time to show, and the pointer is kept only to be compared.
    world.runFor(1.0);
    EXPECT_EQ(GameplayNew::instance.get(), level) << "the level scene loaded again";
    EXPECT_EQ(sceneName(), "GamePlay");
}

TEST_F(DifficultyFlow, TheGarageMarksTheCurrentRimAndPaintAndSaysWhyAPaintWasRefused) {
    PrefStore::setInt("WelcomeReward", 1);
    PrefStore::setInt("TotalCoins", 500);
    open("MainMenu");
    press("/Canvas/MainPanel/PlayButton");
    const std::string rims = "/Canvas/CarPanel/Rims/";
    const std::string paint = "/Canvas/CarPanel/Paint/ColorSet_Car1/";
    // Nothing chosen yet: the car wears rim 0, and no swatch is its paint.
    EXPECT_TRUE(shown(rims + "Rim0/Current"));
    EXPECT_FALSE(shown(paint + "Green/Current"));
    // The lock is pressed before the rim: the first press opens it, the second fits it. By the
    // time Blue is tried the 500 coins are spent, which the "have 0" in the status confirms.
    press(rims + "LockRim1");
    press(rims + "Rim1");
    press(paint + "Green");
    EXPECT_TRUE(shown(rims + "Rim1/Current"));
    EXPECT_FALSE(shown(rims + "Rim0/Current"));
    EXPECT_TRUE(shown(paint + "Green/Current"));
    // Blue costs 1000 and the wallet is empty: the status says so, and one message shows.
    press("/Canvas/CarPanel/Paint/LockColor1");
    EXPECT_EQ(text("/Canvas/CarPanel/Paint/ColorStatus"), "Need 1000 coins (have 0)");
    EXPECT_TRUE(shown("/Canvas/CarPanel/NotEnoughCoins"));
    EXPECT_FALSE(shown("/Canvas/CarPanel/PurchaseSuccess"));
}

// Keyboard only, as a player without a mouse: Enter shows the focus and presses, the arrows
// move it, Esc goes back; in the level Esc, P and a controller's Start pause and resume.
class KeyboardFlow : public DifficultyFlow {
  protected:
    // The key is down for one frame and up for two, so the release is seen before the next tap.
    // Without that, two taps of Enter in a row could pass for one long press.
    void tap(platform::Key k) {
        platform::Input::feedKey(k, true);
        world.stepFrames(1);
        platform::Input::feedKey(k, false);
        world.stepFrames(2);
    }
    // An empty string stands for no focus, which lets callers compare paths without a null check.
    // A UI system must be current, as its pointer is used unchecked.
    std::string focused() {
        platform::SceneObject* o = platform::UiSystem::current()->focusedObject();
        return o ? o->path() : "";
    }
};

TEST_F(KeyboardFlow, TheMenusAndTheLevelWorkWithoutAMouse) {
    using platform::Key;
    // Only the hand hint is switched off. WelcomeReward stays unset on purpose, since the walk
    // begins on the welcome panel.
    platform::PrefStore::setInt("TutHand", 1);
    open("MainMenu");
    ASSERT_TRUE(shown("/Canvas/WelcomePanel"));
    // With nothing focused yet, the first Enter only brings up the focus on OK; it takes the
    // second to press it.
    tap(Key::Enter);
    EXPECT_EQ(focused(), "/Canvas/WelcomePanel/Box/OkButton");
    tap(Key::Enter);
    EXPECT_FALSE(shown("/Canvas/WelcomePanel"));
    // The focus moves on to the main panel, PLAY first; the arrows walk the column beside it.
    EXPECT_EQ(focused(), "/Canvas/MainPanel/PlayButton");
    tap(Key::Left);
    EXPECT_EQ(focused(), "/Canvas/MainPanel/MoreButton");
    tap(Key::Down);
    EXPECT_EQ(focused(), "/Canvas/MainPanel/ExitButton");
    // Up goes back from EXIT to MORE, and Right then crosses to PLAY, undoing the Left and Down
    // above.
    tap(Key::Up);
    tap(Key::Right);
    EXPECT_EQ(focused(), "/Canvas/MainPanel/PlayButton");
    tap(Key::Enter);
    ASSERT_TRUE(shown("/Canvas/CarPanel"));
    tap(Key::Escape);
    EXPECT_TRUE(shown("/Canvas/MainPanel"));
    EXPECT_FALSE(shown("/Canvas/CarPanel"));
    // Esc on the main panel asks whether to quit; Esc again says no.
    tap(Key::Escape);
    EXPECT_TRUE(shown("/Canvas/ExitPanel"));
    tap(Key::Escape);
    EXPECT_FALSE(shown("/Canvas/ExitPanel"));

    // Into Easy level 1 with Enter alone: PLAY, SELECT, EASY, level 1, BUTTONS.
    // As a player does: an arrow towards the button wanted until the ring is on it.
    auto enterOn = [&](const std::string& path) {
        // The focus is read again after each tap, because where an arrow leads is up to the menu.
        // Twelve taps bound the walk, so a button that cannot be reached fails the check below
        // instead of looping on.
        for (int i = 0; i < 12 && focused() != path; ++i) {
            if (focused().empty()) {
                tap(Key::Down);
                continue;
            }
            platform::Vec2 at = platform::UiRect::canvasRectOf(*find(focused())).center();
            platform::Vec2 to = platform::UiRect::canvasRectOf(*find(path)).center();
            float dx = to.x - at.x, dy = to.y - at.y;
            // Height is settled first, and y grows upwards. With dy = 120 the tap is Up whatever
            // dx is; with dy = 30 and dx = -200 the two count as one row and the tap is Left. The
            // margin of 40 absorbs small offsets between neighbours.
            tap(std::fabs(dy) > 40 ? (dy > 0 ? Key::Up : Key::Down)
                                   : (dx > 0 ? Key::Right : Key::Left));
        }
        // Checked before Enter, so a walk that ended elsewhere does not press the wrong button.
        ASSERT_EQ(focused(), path);
        tap(Key::Enter);
    };
    enterOn("/Canvas/MainPanel/PlayButton");
    enterOn("/Canvas/CarPanel/SelectButton");
    enterOn("/Canvas/ModePanel/EasyButton");
    enterOn("/Canvas/EasyLevelPanel/Page1/Level1");
    enterOn("/Canvas/ControlPanel/Box/ButtonsButton");
    ASSERT_TRUE(runUntil([this] { return sceneName() == "GamePlay"; }, 10.0));
    world.stepFrames(2);

    // Driving: the arrows steer, no button takes the focus.
    tap(Key::Left);
    EXPECT_EQ(focused(), "");
    for (Key k : {Key::Escape, Key::P}) {
        tap(k);
        // The first pause of the attempt brings the end-of-level advert; the player waits.
        ASSERT_TRUE(platform::Adverts::waitOut(world.engine()));
        world.stepFrames(2);
        EXPECT_TRUE(shown("/HUD/PausePanel")) << static_cast<int>(k);
        // Paused time runs at 0.0001 rather than 0, so code that asks whether the scale is zero
        // will not notice a pause.
        EXPECT_FLOAT_EQ(platform::Time::timeScale(), 0.0001f);
        tap(k);
        EXPECT_FALSE(shown("/HUD/PausePanel")) << static_cast<int>(k);
        EXPECT_FLOAT_EQ(platform::Time::timeScale(), 1.0f);
    }
    platform::GamepadState pad;
    pad.connected = true;
    pad.start = true;
    // The press and the release of Start are fed separately with frames in between, so it counts
    // as one press and pauses once. There is no advert to wait out, as the first pause of this
    // attempt was in the loop above.
    platform::Input::feedGamepad(pad);
    world.stepFrames(2);
    pad.start = false;
    platform::Input::feedGamepad(pad);
    world.stepFrames(2);
    EXPECT_TRUE(shown("/HUD/PausePanel"));
    // The controller's pad and A work the pause panel: down to REPLAY, A presses it.
    pad.dpadDown = true;
    platform::Input::feedGamepad(pad);
    world.stepFrames(2);
    pad.dpadDown = false;
    platform::Input::feedGamepad(pad);
    world.stepFrames(2);
    EXPECT_EQ(focused(), "/HUD/PausePanel/Box/ResumeButton");
    pad.dpadDown = true;
    platform::Input::feedGamepad(pad);
    world.stepFrames(2);
    pad.dpadDown = false;
    // Down is let go in the same feed that presses A. The move was already handled in the two
    // frames before, so A lands on REPLAY.
    pad.buttonA = true;
    platform::Input::feedGamepad(pad);
    world.stepFrames(2);
    platform::Input::feedGamepad(platform::GamepadState{});
    world.stepFrames(2);
    EXPECT_EQ(sceneName(), "GamePlay");
    EXPECT_FALSE(shown("/HUD/PausePanel")); // replayed: a fresh attempt
}

} // namespace
} // namespace flows
