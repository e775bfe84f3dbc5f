// The career menu on the shipped scene: start-up, the coin panel, cars, garage, modes, levels,
// controls and the hand-over to the level scene.
#include "career_fixture.h"

#include "ads/reward_system.h"
#include "garage/vehicle_customizations.h"
#include "level/gameplay.h"
#include "menus/main_behaviours.h"
#include "menus/modes_system.h"

#include "platform/ads_simulated.h"
#include "platform/tween.h"

using platform::PrefStore;

namespace flows {
namespace {

/// A seed whose first rate draw is even (even: true) or odd.
std::uint32_t seedFor(bool even) {
    // Tries seeds 1, 2, 3 and so on until the first number drawn from range(5, 100) has the wanted
    // parity. The search itself uses up that number, so a caller must seed again with the returned
    // value before opening the menu, as in Random::seed(seedFor(true)). The loop has no upper
    // bound and ends only on a match.
    for (std::uint32_t seed = 1;; ++seed) {
        platform::Random::seed(seed);
        if ((platform::Random::range(5, 100) % 2 == 0) == even) {
            return seed;
        }
    }
}

TEST_F(CareerFlow, AFreshStartOpensTheMainPanelWithAHundredCoinsRevealed) {
    // An even draw on the first start still opens the main panel, and ends the first start.
    platform::Random::seed(seedFor(true));
    // The seed has to be set before this call, because the menu takes its draw while it starts.
    openMenu();
    EXPECT_TRUE(shown("/UI/MainMenu"));
    EXPECT_FALSE(shown("/UI/RateUsDialoge"));
    // The default of -1 keeps a missing key apart from a stored balance, so the starting coins
    // must really have been written to the preferences.
    EXPECT_EQ(PrefStore::getInt("Coins", -1), 100);
    EXPECT_EQ(PrefStore::getString("NotFirst"), "23");
    EXPECT_EQ(text("/UI/MainMenu/Sound"), "Sound On");
    EXPECT_FALSE(platform::Audio::paused());
    // The balance scrambles and reads in full at the end of each 3 s pass.
    world.runFor(2.9);
    world.stepFrames(6);
    // Polls for up to another 3 s, the length of one whole pass, so the check does not hang on the
    // exact frame in which the digits settle.
    EXPECT_TRUE(runUntil([&] { return text("/UI/CoinBar/Coins") == "100"; }, 3.0));
    EXPECT_FALSE(shown("/StaticCamera")) << "the bootstrap turns the static camera off";
    EXPECT_TRUE(shown("/DynamicCamera"));
}

TEST_F(CareerFlow, TheProgramBeginsAtASplashThatGivesWayToTheMenuAtIndexZeroAfterThreeSeconds) {
    ASSERT_EQ(platform::Scenes::indexOf("CareerMenu"), 0) << "the game loads the menu by index";
    ASSERT_EQ(platform::Scenes::indexOf("CareerLevel"), 1);
    openIndex(platform::Scenes::startIndex());
    EXPECT_EQ(sceneName(), "CareerSplash");
    // The two runs bracket the 3 s limit: after 2.9 s the splash must still be there, and after
    // 2.9 + 0.2 = 3.1 s it must have handed over. The three extra frames leave room for the scene
    // change and the menu's start.
    world.runFor(2.9);
    EXPECT_EQ(sceneName(), "CareerSplash");
    world.runFor(0.2);
    world.stepFrames(3);
    EXPECT_EQ(sceneName(), "CareerMenu");
    EXPECT_EQ(platform::Scenes::activeBuildIndex(), 0);
    EXPECT_TRUE(shown("/UI/MainMenu"));
}

TEST_F(CareerFlow, SoundStartsAsStoredAndOnlyTheExactOnMeansOn) {
    struct Case {
        const char* stored;
        bool muted;
    };
    // The empty string is the last case on purpose: it leaves the sound muted, and the presses
    // after the loop start from that state.
    for (Case c : {Case{"On", false}, Case{"on", true}, Case{"Off", true}, Case{"", true}}) {
        SCOPED_TRACE(c.stored);
        PrefStore::setString("Audio", c.stored);
        openMenu();
        EXPECT_EQ(platform::Audio::paused(), c.muted);
        EXPECT_EQ(text("/UI/MainMenu/Sound"), c.muted ? "Sound Off" : "Sound On");
    }
    // The first press turns the muted sound on and the second turns it off again. Each press has
    // to move the audio state, the stored word and the label together, since the next start reads
    // only the stored word.
    press("/UI/MainMenu/Sound");
    EXPECT_FALSE(platform::Audio::paused());
    EXPECT_EQ(PrefStore::getString("Audio"), "On");
    EXPECT_EQ(text("/UI/MainMenu/Sound"), "Sound On");
    press("/UI/MainMenu/Sound");
    EXPECT_TRUE(platform::Audio::paused());
    EXPECT_EQ(PrefStore::getString("Audio"), "Off");
}

TEST_F(CareerFlow, TheRateDialogOpensOnlyOnAnEvenDrawAfterTheFirstStartWhereShowRateIsSet) {
    // The draw is the only random number the menu takes, so a seed decides it.
    auto draw = [](std::uint32_t seed) {
        platform::Random::seed(seed);
        return platform::Random::range(5, 100);
    };
    // Counts how many of the twelve seeds gave each parity. The checks after the loop need both
    // counts above zero, otherwise one branch of the dialog rule would have gone untried.
    int odd = 0, even = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        bool evenDraw = draw(seed) % 2 == 0;
        // All three keys are set up again in each pass, because opening the menu may change them.
        // NotFirst makes this a later start, ShowRate has to be present, and a stored Rate would
        // stop the draw altogether.
        PrefStore::setString("NotFirst", "23");
        PrefStore::setString("ShowRate", "");
        PrefStore::deleteKey("Rate");
        // Seeds a second time, because draw() has already taken the first number. Without this the
        // menu would get the second number of the sequence and evenDraw would predict the wrong
        // page.
        platform::Random::seed(seed);
        openMenu();
        SCOPED_TRACE(seed);
        EXPECT_EQ(shown("/UI/RateUsDialoge"), evenDraw);
        EXPECT_EQ(shown("/UI/MainMenu"), !evenDraw);
        (evenDraw ? even : odd) += 1;
    }
    ASSERT_GT(even, 0);
    ASSERT_GT(odd, 0);
    // Once rated, no draw is taken and the main panel always opens.
    press("/UI/MainMenu/Rate");
    EXPECT_EQ(PrefStore::getString("Rate"), "Hide");
    std::uint32_t evenSeed = seedFor(true);
    // Remembers the number that follows this seed. The generator is then seeded again and the menu
    // opened; if the menu took a draw, the range call below would get the second number of the
    // sequence instead of this one.
    int first = draw(evenSeed);
    platform::Random::seed(evenSeed);
    openMenu();
    EXPECT_TRUE(shown("/UI/MainMenu"));
    EXPECT_EQ(platform::Random::range(5, 100), first) << "a draw was taken";
    // Without a connection the rate press records nothing and says so.
    PrefStore::deleteKey("Rate");
    platform::App::setReachability(platform::Reachability::NotReachable);
    press("/UI/MainMenu/Rate");
    EXPECT_FALSE(PrefStore::hasKey("Rate"));
    EXPECT_TRUE(shown("/UI/NoInternet"));
}

// Each case runs the whole dialog chain: car page, confirmation, result, and back. The balance and
// the ownership key are compared with the case at the end, so a purchase that charged without
// unlocking, or unlocked without charging, would fail.
TEST_F(CareerFlow, CarPurchasesChargeThePriceOnceAndOnlyWhenCovered) {
    struct Case {
        int car;
        int coins;
        bool bought;
        bool ownedBefore;
    };
    // Car 1 pins its price from both sides: 1500 coins buy it and 1499 do not. The last case has
    // 9000 coins but already owns car 4, so it must be offered for selection and not for sale.
    const Case cases[] = {
        {1, 1500, true, false},  {1, 1499, false, false}, {2, 2000, true, false},
        {3, 3499, false, false}, {4, 5000, true, false},  {4, 9000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "car " << c.car << " with " << c.coins);
        // Ownership outlives a pass because it sits in the preferences. Without this, car 1 bought
        // in the first case would already be owned in the second, and the refusal at 1499 coins
        // could not be seen.
        for (int i = 1; i <= 4; ++i) {
            PrefStore::deleteKey("Vehicle" + std::to_string(i));
        }
        if (c.ownedBefore) {
            PrefStore::setString("Vehicle" + std::to_string(c.car), "Unlocked");
        }
        PrefStore::setInt("Coins", c.coins);
        // A stored "Hide" keeps the rate dialog from opening on a random draw, so the menu is sure
        // to start on the main panel.
        PrefStore::setString("Rate", "Hide");
        openMenu();
        toCar(c.car);
        // The wording is checked against the menu's own price, while the coin amounts in the cases
        // fix what that price has to be. Changing a price therefore means changing the cases too.
        std::string price = std::to_string(carpark::MainBehaviours::carPrice(c.car));
        if (c.ownedBefore) {
            EXPECT_EQ(text("/UI/CarSelection/Select"), "Select");
            EXPECT_EQ(text("/UI/CarSelection/Info"), "") << "an owned car shows no price";
            continue;
        }
        EXPECT_EQ(text("/UI/CarSelection/Select"), "Buy");
        EXPECT_EQ(text("/UI/CarSelection/Info"), "Buy For " + price + " Coins");
        press("/UI/CarSelection/Select");
        ASSERT_TRUE(shown("/UI/CarConfirmation"));
        std::string name = record().currentCar()->name();
        EXPECT_EQ(text("/UI/CarConfirmation/Box"),
                  "You want to unlock " + name + " for " + price + " ?");
        // The car page behind the dialog takes no presses.
        EXPECT_FALSE(tryPress("/UI/CarSelection/Next"));
        press("/UI/CarConfirmation/Confirm");
        EXPECT_FALSE(shown("/UI/CarConfirmation")) << "answered, it closes";
        ASSERT_TRUE(shown("/UI/CarResult"));
        if (c.bought) {
            EXPECT_EQ(text("/UI/CarResult/Box"), name + " Unlocked Successfully");
            EXPECT_FALSE(shown("/UI/CarResult/Free"));
            // With 1500 coins and a price of 1500 this expects exactly 0. Having just the price is
            // enough to buy.
            EXPECT_EQ(PrefStore::getInt("Coins"), c.coins - std::stoi(price));
            EXPECT_EQ(PrefStore::getString("Vehicle" + std::to_string(c.car)), "Unlocked");
            EXPECT_EQ(text("/UI/CarSelection/Select"), "Select");
        } else {
            EXPECT_EQ(text("/UI/CarResult/Box"), "Failed !! Not Enough Coins.");
            EXPECT_TRUE(shown("/UI/CarResult/Free"));
            EXPECT_EQ(PrefStore::getInt("Coins"), c.coins);
            EXPECT_FALSE(PrefStore::hasKey("Vehicle" + std::to_string(c.car)));
        }
        press("/UI/CarResult/Ok");
        EXPECT_FALSE(shown("/UI/CarResult"));
        // A confirm arriving again (a second binding, a double tap) charges nothing more.
        int after = PrefStore::getInt("Coins");
        // Calls the purchase directly, since the dialog's button is gone by now. After a purchase
        // the car is owned and after a refusal the coins are still short, so in both cases the
        // balance must stay as it was.
        carpark::MainBehaviours::Instance->UnlockCarViaCoin();
        EXPECT_EQ(PrefStore::getInt("Coins"), after);
    }
}

TEST_F(CareerFlow, CarZeroIsFreeAndSelectingGoesOnOnlyForAnOwnedCar) {
    // More than enough for any price tested here, so a car that cannot be selected is held back by
    // its lock and not by a lack of coins.
    PrefStore::setInt("Coins", 100000);
    openMenu();
    press("/UI/MainMenu/Play");
    EXPECT_TRUE(shown("/StaticCamera"));
    EXPECT_FALSE(shown("/DynamicCamera"));
    EXPECT_EQ(text("/UI/CarSelection/Select"), "Select");
    EXPECT_EQ(text("/UI/CarSelection/Info"), "");
    EXPECT_FALSE(shown("/UI/CarSelection/Previous")) << "no way left of the first car";
    carpark::MainBehaviours::Instance->UnlockCarViaCoin();
    EXPECT_EQ(PrefStore::getInt("Coins"), 100000) << "car 0 is never sold";
    // A locked car cannot be selected, and the garage is dimmed under it.
    press("/UI/CarSelection/Next");
    // The group is looked at while a locked car is on show. Both values matter: the alpha only
    // dims the garage, and the interactable flag is what keeps its controls from being used.
    auto* group = find("/UI/CarSelection/Customizations")->getComponent<platform::CanvasGroup>();
    EXPECT_FLOAT_EQ(group->alpha, 0.6f);
    EXPECT_FALSE(group->interactable);
    press("/UI/CarSelection/Select");
    // The bare "Vehicle" key holds the index of the chosen car, while "Vehicle1" to "Vehicle4"
    // mark ownership. Pressing the button on a locked car opens the purchase dialog and must not
    // store a choice.
    EXPECT_FALSE(PrefStore::hasKey("Vehicle"));
    press("/UI/CarConfirmation/Cancel");
    press("/UI/CarSelection/Previous");
    press("/UI/CarSelection/Select");
    // The default of -1 is needed here, because the expected index 0 is also what a missing
    // integer could look like.
    EXPECT_EQ(PrefStore::getInt("Vehicle", -1), 0);
    EXPECT_TRUE(shown("/UI/ModeSelection"));
    EXPECT_FALSE(shown("/StaticCamera"));
    EXPECT_TRUE(shown("/DynamicCamera"));
}

TEST_F(CareerFlow, BrowsingStopsAtTheEndsAndAStoredCarPastTheRowIsBounded) {
    // An index with no car behind it, such as one left by a longer row. It must be brought down to
    // 4, the last of the five cars, before anything uses it to reach into the list.
    PrefStore::setInt("Vehicle", 37);
    PrefStore::setString("Vehicle4", "Unlocked");
    openMenu();
    int last = static_cast<int>(record().Cars.size()) - 1;
    ASSERT_EQ(last, 4);
    EXPECT_EQ(record().CurrentActiveCarIndex, last);
    press("/UI/MainMenu/Play");
    EXPECT_FALSE(shown("/UI/CarSelection/Next"));
    // The Next button is hidden on the last car, so the method is called directly to show that it
    // keeps the bound itself and does not rely on the button being out of reach.
    carpark::MainBehaviours::Instance->Next();
    EXPECT_EQ(record().CurrentActiveCarIndex, last);
    // Six steps from index 4: the first four reach 0 and the last two must stay there and not go
    // to -1.
    for (int i = 0; i < 6; ++i) {
        carpark::MainBehaviours::Instance->Previous();
    }
    world.stepFrames(1);
    EXPECT_EQ(record().CurrentActiveCarIndex, 0);
    // Counts the active cars, because the right index alone would not show whether an earlier car
    // was left visible beside the current one.
    int showing = 0;
    for (auto& car : record().Cars) {
        showing += car->activeSelf() ? 1 : 0;
    }
    EXPECT_EQ(showing, 1);
    EXPECT_TRUE(record().Cars[0]->activeSelf());
}

TEST_F(CareerFlow, ModePurchasesChargeOnceAndAMissingWalletReadsAsZero) {
    struct Case {
        int coins; // -1: no "Coins" key when the purchase runs
        bool bought;
    };
    // Exactly 3000 coins buy the mode and 2999 do not. The -1 case stands for a wallet key that is
    // absent, which has to count as 0 coins and be refused.
    for (Case c : {Case{3000, true}, Case{2999, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.coins);
        PrefStore::deleteKey("Endless");
        PrefStore::setString("Rate", "Hide");
        openMenu();
        if (c.coins < 0) {
            // Deleted only after the menu has opened, because a fresh start writes 100 coins and
            // the purchase would then find a wallet after all.
            PrefStore::deleteKey("Coins");
        } else {
            PrefStore::setInt("Coins", c.coins);
        }
        carpark::MainBehaviours::Instance->Play();
        press("/UI/CarSelection/Select");
        ASSERT_TRUE(shown("/UI/ModeSelection"));
        ASSERT_TRUE(shown("/UI/ModeSelection/Unlock/Endless"));
        EXPECT_FALSE(
            find("/UI/ModeSelection/Endless")->getComponent<platform::Button>()->interactable);
        press("/UI/ModeSelection/Unlock/Endless");
        EXPECT_EQ(text("/UI/ModeConfirmation/Box"), "You want to unlock Endless for 3000 ?");
        press("/UI/ModeConfirmation/Confirm");
        ASSERT_TRUE(shown("/UI/ModeResult"));
        if (c.bought) {
            EXPECT_EQ(text("/UI/ModeResult/Box"), "Endless Unlocked Successfully");
            EXPECT_EQ(PrefStore::getInt("Coins", -1), 0);
            EXPECT_EQ(PrefStore::getString("Endless"), "Unlocked");
            EXPECT_FALSE(shown("/UI/ModeSelection/Unlock/Endless"));
            EXPECT_TRUE(
                find("/UI/ModeSelection/Endless")->getComponent<platform::Button>()->interactable);
            // Already open: a confirm again charges nothing.
            PrefStore::setInt("Coins", 5000);
            // 5000 coins would cover the price of 3000 again, so an unchanged balance means the
            // call stopped at the mode being open already.
            find("/MenuSystems")->getComponent<carpark::ModesSystem>()->unlockMode();
            EXPECT_EQ(PrefStore::getInt("Coins"), 5000);
        } else {
            EXPECT_EQ(text("/UI/ModeResult/Box"), "Failed !! Not Enough Coins.");
            EXPECT_TRUE(shown("/UI/ModeResult/Free"));
            EXPECT_FALSE(PrefStore::hasKey("Endless"));
            // In the missing-wallet case c.coins equals the default of -1, so this also checks
            // that a refused purchase does not create the key.
            EXPECT_EQ(PrefStore::getInt("Coins", -1), c.coins);
        }
    }
}

TEST_F(CareerFlow, LevelPurchasesSellTheLowestLockedLevelAtItsPrice) {
    struct Case {
        int openUpTo; // levels 2 … openUpTo are open already
        int coins;
        bool bought;
        int price;
    };
    // The prices go by level: level 2 costs 1000, levels 9 and 10 cost 200 and level 11 costs
    // nothing. The cases with 999 and 199 coins are one short and must be refused.
    const Case cases[] = {
        {1, 1000, true, 1000}, {1, 999, false, 1000}, {8, 200, true, 200},
        {9, 199, false, 200},  {10, -1, true, 0}, // level 11 is free, even from a missing wallet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "open to " << c.openUpTo << ", " << c.coins);
        // Rewrites the keys in each pass so that exactly levels 2 to openUpTo are open; a level
        // sold in an earlier case would otherwise move the offer on. Level keys hold "unlocked" in
        // lower case, unlike the "Unlocked" of cars and modes.
        for (int n = 2; n <= 16; ++n) {
            if (n <= c.openUpTo) {
                PrefStore::setString("Level" + std::to_string(n), "unlocked");
            } else {
                PrefStore::deleteKey("Level" + std::to_string(n));
            }
        }
        PrefStore::setString("Rate", "Hide");
        openMenu();
        if (c.coins < 0) {
            PrefStore::deleteKey("Coins");
        } else {
            PrefStore::setInt("Coins", c.coins);
        }
        int next = c.openUpTo + 1;
        std::string level = std::to_string(next);
        auto& levels = record().Levels;
        // Levels starts at level 2, so level n sits at index n - 2. For level 11 that is index 9,
        // which needs at least 10 entries.
        ASSERT_GE(levels.size(), static_cast<std::size_t>(next - 1));
        auto* button = levels[static_cast<std::size_t>(next - 2)]->getComponent<platform::Button>();
        EXPECT_FALSE(button->interactable);
        carpark::MainBehaviours::Instance->Play();
        press("/UI/CarSelection/Select");
        press("/UI/ModeSelection/Career");
        ASSERT_TRUE(shown("/UI/LevelSelection"));
        press("/UI/LevelSelection/UnlockLevel");
        EXPECT_EQ(text("/UI/LevelConfirmation/Box"),
                  "You want to unlock Level " + level + " for " + std::to_string(c.price) + " ?");
        press("/UI/LevelConfirmation/Confirm");
        // Level purchases report through the same result panel as mode purchases, so a change to
        // that panel affects both.
        ASSERT_TRUE(shown("/UI/ModeResult"));
        if (c.bought) {
            EXPECT_EQ(text("/UI/ModeResult/Box"), "Level " + level + " Unlocked Successfully");
            EXPECT_EQ(PrefStore::getString("Level" + level), "unlocked");
            // For the free level with no wallet this gives max(-1, 0) - 0 = 0. The purchase has to
            // write the key, because a missing one would read as -1 here.
            EXPECT_EQ(PrefStore::getInt("Coins", -1), std::max(c.coins, 0) - c.price);
            EXPECT_TRUE(button->interactable);
            // The offer is not recomputed until asked again: a confirm again charges nothing.
            int after = PrefStore::getInt("Coins", -1);
            // Level 2 is open by now but the offer still names it. The second call must notice
            // that and neither charge again nor go on to sell level 3.
            find("/MenuSystems")->getComponent<carpark::ModesSystem>()->UnlockLevel();
            EXPECT_EQ(PrefStore::getInt("Coins", -1), after);
        } else {
            EXPECT_EQ(text("/UI/ModeResult/Box"), "Failed !! Not Enough Coins.");
            EXPECT_FALSE(PrefStore::hasKey("Level" + level));
            EXPECT_EQ(PrefStore::getInt("Coins"), c.coins);
            EXPECT_FALSE(button->interactable);
        }
    }
}

TEST_F(CareerFlow, WithEveryLevelOpenTheUnlockButtonHides) {
    for (int n = 2; n <= 14; ++n) {
        PrefStore::setString("Level" + std::to_string(n), "unlocked");
    }
    openMenu();
    ASSERT_EQ(record().Levels.size(), 13u);
    // With all levels open the offer points one past the last: 13 entries cover levels 2 to 14,
    // and 13 + 2 = 15.
    EXPECT_EQ(find("/MenuSystems")->getComponent<carpark::ModesSystem>()->NextLevelToUnlock,
              std::to_string(record().Levels.size() + 2));
    // Asks for the button's own active flag, because the level page it sits on has not been opened
    // at this point.
    EXPECT_FALSE(find("/UI/LevelSelection/UnlockLevel")->activeSelf());
    // A stale key past the last level does not leave the offer on an old number.
    PrefStore::setString("Level15", "unlocked");
    openMenu();
    EXPECT_EQ(find("/MenuSystems")->getComponent<carpark::ModesSystem>()->NextLevelToUnlock, "15");
    EXPECT_FALSE(find("/UI/LevelSelection/UnlockLevel")->activeSelf());
}

TEST_F(CareerFlow, TheLevelPageLaysOutTheConfiguredLevelsWithinWhatItHolds) {
    struct Case {
        int total;
        std::size_t entries;
    };
    // Level 1 is not in the list, so 14 configured levels give 13 entries. The page holds buttons
    // up to 15, so 40 levels stop at 14 entries, and totals of 0 and 1 both give an empty list,
    // never a negative size.
    for (Case c : {Case{1, 0}, Case{14, 13}, Case{15, 14}, Case{40, 14}, Case{0, 0}}) {
        SCOPED_TRACE(c.total);
        settings().TotalLevels = c.total;
        openMenu();
        const auto& levels = record().Levels;
        ASSERT_EQ(levels.size(), c.entries);
        for (std::size_t j = 0; j < levels.size(); ++j) {
            ASSERT_TRUE(levels[j]) << j;
            // Entry j belongs to level j + 2, so the first entry is the button named "2". Code
            // that looks up a level's button by index relies on this order.
            EXPECT_EQ(levels[j]->name(), std::to_string(j + 2));
            EXPECT_TRUE(levels[j]->activeSelf());
        }
        // Buttons past the configured levels stay hidden.
        for (int n = static_cast<int>(c.entries) + 2; n <= 15; ++n) {
            platform::SceneObject* page = find(n <= 5    ? "/UI/LevelSelection/Page1"
                                               : n <= 10 ? "/UI/LevelSelection/Page2"
                                                         : "/UI/LevelSelection/Page3");
            EXPECT_FALSE(page->findChild(std::to_string(n))->activeSelf()) << n;
        }
        // Level 1 is always wired, the others as configured.
        auto* one = find("/UI/LevelSelection/Page1/1")->getComponent<platform::Button>();
        // Exactly one listener: none would leave the button dead, and two would run the level
        // choice twice on one press.
        EXPECT_EQ(one->listenerCount(), 1u);
        // The list is empty for totals of 0 and 1, and back() on an empty list is undefined.
        if (c.entries > 0) {
            EXPECT_EQ(levels.back()->getComponent<platform::Button>()->listenerCount(), 1u);
        }
    }
}

TEST_F(CareerFlow, FromTheMainPanelThroughEveryPageIntoTheLevelScene) {
    PrefStore::setString("Rate", "Hide");
    openMenu();
    press("/UI/MainMenu/Play");
    ASSERT_TRUE(shown("/UI/CarSelection"));
    EXPECT_TRUE(shown("/UI/CarSelection/Customizations"));
    press("/UI/CarSelection/Select");
    ASSERT_TRUE(shown("/UI/ModeSelection"));
    press("/UI/ModeSelection/Back");
    ASSERT_TRUE(shown("/UI/CarSelection"));
    press("/UI/CarSelection/Select");
    press("/UI/ModeSelection/Career");
    EXPECT_EQ(PrefStore::getString("Mode"), "Career");
    ASSERT_TRUE(shown("/UI/LevelSelection"));
    press("/UI/LevelSelection/Page1/NextPage");
    EXPECT_TRUE(shown("/UI/LevelSelection/Page2"));
    EXPECT_FALSE(shown("/UI/LevelSelection/Page1"));
    press("/UI/LevelSelection/Page2/NextPage");
    EXPECT_TRUE(shown("/UI/LevelSelection/Page3"));
    press("/UI/LevelSelection/Page3/PreviousPage");
    press("/UI/LevelSelection/Page2/PreviousPage");
    ASSERT_TRUE(shown("/UI/LevelSelection/Page1"));
    press("/UI/LevelSelection/Back");
    ASSERT_TRUE(shown("/UI/ModeSelection"));
    press("/UI/ModeSelection/Career");
    press("/UI/LevelSelection/Page1/1");
    EXPECT_EQ(PrefStore::getString("Level"), "1");
    ASSERT_TRUE(shown("/UI/ControlSelection"));
    press("/UI/ControlSelection/Back");
    ASSERT_TRUE(shown("/UI/LevelSelection"));
    press("/UI/LevelSelection/Page1/1");
    press("/UI/ControlSelection/Button");
    EXPECT_EQ(PrefStore::getString("ControlType"), "Button");
    ASSERT_TRUE(shown("/UI/EndLoading"));
    // The percentage climbs in whole numbers with the bar until the level replaces the menu.
    int last = -1;
    ASSERT_TRUE(runUntil(
        [&] {
            // Must come before the label is read: once the level scene is active, the menu's
            // loading panel can no longer be relied on to be there.
            if (platform::Scenes::activeBuildIndex() != 0) {
                return true;
            }
            std::string t = text("/UI/EndLoading/Percent");
            // stoi stops at the percent sign, so "42%" gives 42. Building the text again from that
            // number then shows that nothing else, such as a decimal part, was in the label.
            int percent = std::stoi(t);
            EXPECT_EQ(t, std::to_string(percent) + "%");
            EXPECT_GE(percent, last);
            EXPECT_LE(percent, 99);
            if (percent != last && percent > 0) {
                float fill = record().LoadingBar->fillAmount();
                // The number may run ahead of the bar by no more than one point on a scale where a
                // full bar is 90. With the bar at 0.5 the label may read at most 0.5 * 90 + 1 =
                // 46.
                EXPECT_GE(fill * 90.0f + 1.0f, static_cast<float>(percent)) << t;
            }
            last = percent;
            return false;
        },
        20.0));
    EXPECT_GT(last, 0);
    EXPECT_EQ(platform::Scenes::activeBuildIndex(), 1);

    // The level plays what the menu stored, and its next, restart and main menu lead on and
    // back.
    world.stepFrames(2);
    ASSERT_TRUE(carpark::GamePlay::instance);
    // Builds a condition that holds once the level scene is active, a frame later than the given
    // one has run and the level object has started. The frame is captured by value because the
    // returned lambda outlives this call's parameter.
    auto levelLoaded = [&](long frame) {
        return [&, frame] {
            return platform::Scenes::activeBuildIndex() == 1 &&
                   platform::Time::frameCount() > frame && carpark::GamePlay::instance &&
                   carpark::GamePlay::instance->hasStarted();
        };
    };
    carpark::GamePlay* level = carpark::GamePlay::instance.get();
    level->Next();
    EXPECT_EQ(PrefStore::getString("Level"), "2");
    // Waits for the instance to differ from the old pointer, which is only compared here and not
    // followed, as its object may be gone. The instance may also be null for a while, so the next
    // wait checks that a started level is in place before it is used.
    ASSERT_TRUE(runUntil([&] { return carpark::GamePlay::instance.get() != level; }, 20.0));
    ASSERT_TRUE(runUntil(levelLoaded(platform::Time::frameCount()), 5.0));
    level = carpark::GamePlay::instance.get();
    // Restart has to load the scene anew, seen by the changed instance, while the stored level
    // stays at "2"; only Next moves it on.
    level->Restart();
    ASSERT_TRUE(runUntil([&] { return carpark::GamePlay::instance.get() != level; }, 20.0));
    ASSERT_TRUE(runUntil(levelLoaded(platform::Time::frameCount()), 5.0));
    EXPECT_EQ(PrefStore::getString("Level"), "2");
    carpark::GamePlay::instance->MainMenu();
    ASSERT_TRUE(runUntil([&] { return platform::Scenes::activeBuildIndex() == 0; }, 20.0));
    world.stepFrames(3);
    EXPECT_TRUE(shown("/UI/MainMenu")) << "back in the career menu";
    EXPECT_EQ(record().CurrentActiveCarIndex, 0);
}

TEST_F(CareerFlow, TheRateDialogsLaterReturnsToTheMainPanelAndRecordsNothing) {
    PrefStore::setString("NotFirst", "23");
    PrefStore::setString("ShowRate", "");
    // The dialog needs all of this together: a start that is not the first, ShowRate present, no
    // stored Rate and an even draw.
    platform::Random::seed(seedFor(true));
    openMenu();
    ASSERT_TRUE(shown("/UI/RateUsDialoge"));
    EXPECT_FALSE(tryPress("/UI/MainMenu/Play")) << "the dialog is over the main panel";
    press("/UI/RateUsDialoge/Later");
    EXPECT_FALSE(shown("/UI/RateUsDialoge"));
    EXPECT_TRUE(shown("/UI/MainMenu"));
    EXPECT_FALSE(PrefStore::hasKey("Rate")) << "a later answer still asks another time";
    press("/UI/MainMenu/Play");
    EXPECT_TRUE(shown("/UI/CarSelection"));
    // The next start asks again on an even draw; rating then ends the asking.
    platform::Random::seed(seedFor(true));
    openMenu();
    ASSERT_TRUE(shown("/UI/RateUsDialoge"));
    press("/UI/RateUsDialoge/Rate");
    EXPECT_TRUE(shown("/UI/MainMenu"));
    EXPECT_EQ(PrefStore::getString("Rate"), "Hide");
}

TEST_F(CareerFlow, ALevelLoadsOnceWhateverIsPressedBeforeItHasLoaded) {
    PrefStore::setString("Rate", "Hide");
    openMenu();
    press("/UI/MainMenu/Play");
    press("/UI/CarSelection/Select");
    press("/UI/ModeSelection/Career");
    press("/UI/LevelSelection/Page1/1");
    press("/UI/ControlSelection/Button");
    ASSERT_TRUE(shown("/UI/EndLoading"));
    ASSERT_TRUE(record().load);
    // Kept to compare later: if another press replaced the running load, the record would hold a
    // different state from this one.
    const auto first = record().load->state();
    // Presses that reach the menu before the level replaces it (a second finger, a key, a
    // binding): another control, the same one again, another level.
    carpark::MainBehaviours& menu = *carpark::MainBehaviours::Instance;
    platform::UiSystem& ui = *platform::UiSystem::current();
    for (const char* path : {"/UI/ControlSelection/Button", "/UI/ControlSelection/Tilt"}) {
        // The menu methods take the choice from the object the UI has selected, so setting it and
        // calling them imitates a press even though the buttons' pages are closed.
        ui.setSelectedObject(find(path));
        menu.StoreControl();
    }
    ui.setSelectedObject(find("/UI/LevelSelection/Page1/2"));
    menu.SaveSelectedLevel();
    EXPECT_EQ(record().load->state(), first) << "a second load was started";
    // Tilt and level 2 were pressed last, yet the first choices must stay. If the stored values
    // changed while the load went on, the level would start with settings other than those it was
    // opened with.
    EXPECT_EQ(PrefStore::getString("ControlType"), "Button");
    EXPECT_EQ(PrefStore::getString("Level"), "1");
    EXPECT_FALSE(shown("/UI/ControlSelection"));
    EXPECT_TRUE(shown("/UI/EndLoading"));
    ASSERT_TRUE(runUntil([] { return platform::Scenes::activeBuildIndex() == 1; }, 20.0));
    world.stepFrames(3);
    carpark::GamePlay* level = carpark::GamePlay::instance.get();
    ASSERT_NE(level, nullptr);
    // A second load may finish later than the first, so the level runs for another second before
    // the instance is compared. A late reload would have replaced it.
    world.runFor(1.0);
    EXPECT_EQ(carpark::GamePlay::instance.get(), level) << "the level scene loaded again";
    EXPECT_EQ(platform::Scenes::activeBuildIndex(), 1);
}

TEST_F(CareerFlow, TheFreeOfferPaysAHundredForAWatchedVideoThroughTheCoinPanel) {
    platform::SimulatedAdServices* sim = platform::simulatedAdverts();
    ASSERT_NE(sim, nullptr);
    // Short of the 1500 that car 1 costs, and still short after one reward of 100, so the same
    // failed purchase can lead to the video offer twice.
    PrefStore::setInt("Coins", 1000);
    PrefStore::setString("Rate", "Hide");
    openMenu();
    world.stepFrames(10); // the coin panel's video has loaded
    toCar(1);
    press("/UI/CarSelection/Select");
    press("/UI/CarConfirmation/Confirm");
    ASSERT_TRUE(shown("/UI/CarResult/Free")) << "short of coins, the result offers a video";
    EXPECT_EQ(text("/UI/CarResult/Box"), "Failed !! Not Enough Coins.");
    press("/UI/CarResult/Free"); // waits the video out as a player would
    world.stepFrames(2);
    EXPECT_FALSE(shown("/UI/CarResult"));
    ASSERT_TRUE(shown("/UI/RewardResult"));
    EXPECT_EQ(text("/UI/RewardResult/Box"), carpark::RewardSystem::kSuccessful);
    EXPECT_EQ(PrefStore::getInt("Coins"), 1100);
    // The label counts towards the new balance over time and may not have reached it yet, so the
    // tween's target is compared and not the text on show.
    EXPECT_EQ(
        platform::TextTween::target(*find("/UI/CoinBar/Coins")->getComponent<platform::Text>()),
        "1100");
    EXPECT_FALSE(PrefStore::hasKey("Cash"));
    press("/UI/RewardResult/Ok");

    // Cut short, it pays nothing and says why.
    sim->scriptOutcome(platform::AdKind::RewardedVideo, platform::ShowResult::Skipped);
    world.stepFrames(10);
    press("/UI/CarSelection/Select");
    press("/UI/CarConfirmation/Confirm");
    press("/UI/CarResult/Free");
    world.stepFrames(2);
    ASSERT_TRUE(shown("/UI/RewardResult"));
    EXPECT_EQ(text("/UI/RewardResult/Box"), carpark::RewardSystem::kSkip);
    EXPECT_EQ(PrefStore::getInt("Coins"), 1100);
    press("/UI/RewardResult/Ok");

    // The store panel's offer, tapped twice before the video comes up, pays once.
    press("/UI/CarSelection/Back");
    press("/UI/MainMenu/Store");
    world.stepFrames(10);
    platform::SceneObject* watch = find("/UI/Store/Watch");
    // Taps through the UI system directly, because the fixture's own press waits the video out and
    // the second tap would then come too late to meet the first one's request.
    ASSERT_TRUE(platform::UiSystem::press(*watch));
    ASSERT_TRUE(platform::UiSystem::press(*watch)) << "the second tap reaches the button";
    ASSERT_TRUE(platform::Adverts::waitOut(world.engine(), 600));
    world.stepFrames(2);
    // Waits once more in case the second tap had queued a video of its own; that one would then
    // play out and show up in the counts below.
    ASSERT_TRUE(platform::Adverts::waitOut(world.engine(), 600));
    world.stepFrames(2);
    // The three are the one watched, the one skipped and a single one for both store taps. Only
    // the first and the last pay, so the balance goes 1000, 1100, 1100, 1200.
    EXPECT_EQ(sim->adsShown(platform::AdKind::RewardedVideo), 3);
    EXPECT_EQ(PrefStore::getInt("Coins"), 1200);
    EXPECT_EQ(text("/UI/RewardResult/Box"), carpark::RewardSystem::kSuccessful);
}

TEST_F(CareerFlow, TheMainPanelsUnwiredButtonsOpenTheStoreAndTheQuitPanel) {
    PrefStore::setString("Rate", "Hide");
    openMenu();
    press("/UI/MainMenu/Store");
    ASSERT_TRUE(shown("/UI/Store"));
    EXPECT_FALSE(tryPress("/UI/MainMenu/Play")) << "the store covers the main panel";
    press("/UI/Store/Close");
    EXPECT_FALSE(shown("/UI/Store"));
    press("/UI/MainMenu/Quit");
    ASSERT_TRUE(shown("/UI/ExitMenu"));
    press("/UI/ExitMenu/No");
    EXPECT_FALSE(shown("/UI/ExitMenu"));
    EXPECT_TRUE(shown("/UI/MainMenu"));
    press("/UI/MainMenu/More");
    EXPECT_EQ(platform::App::lastOpenedUrl(),
              "https://play.google.com/store/apps/developer?id=Carpark%20Games");
    press("/UI/MainMenu/Quit");
    press("/UI/ExitMenu/Yes");
    // The quit is only noted on the engine, which lets the test read the request after the press.
    EXPECT_TRUE(world.engine().quitRequested());
}

} // namespace
} // namespace flows

namespace flows {
namespace {

TEST_F(CareerFlow, ThePagesThatFollowAndLeadBackDependOnTheConfiguredPages) {
    struct Case {
        bool cars, modes;
        const char* afterPlay; // the page Play opens
        const char* levelBack; // where the level page's back leads
        bool carPageRefreshed; // the browse buttons are kept per frame
    };
    // Play opens the first configured page and the level page's back leads to the last configured
    // one before it. With cars but no modes both are the car page; with neither, Play goes
    // straight to the levels and back returns to the main panel.
    const Case cases[] = {
        {true, true, "/UI/CarSelection", "/UI/ModeSelection", true},
        {true, false, "/UI/CarSelection", "/UI/CarSelection", true},
        {false, true, "/UI/ModeSelection", "/UI/ModeSelection", true},
        {false, false, "/UI/LevelSelection", "/UI/MainMenu", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cars " << c.cars << ", modes " << c.modes);
        settings().UseCarSelection = c.cars;
        settings().UseModeSelection = c.modes;
        PrefStore::setString("Rate", "Hide");
        // Car 0 is the one on which the refresh hides Previous. With another car chosen the button
        // would stay on whether or not the refresh ran, and the check below would say nothing.
        PrefStore::setInt("Vehicle", 0);
        openMenu();
        press("/UI/MainMenu/Play");
        EXPECT_TRUE(shown(c.afterPlay));
        EXPECT_EQ(shown("/StaticCamera"), c.cars) << "the car page has the static camera";
        // The per-frame refresh hides Previous on the first car only where it runs.
        platform::SceneObject* previous = find("/UI/CarSelection/Previous");
        // Forces the button on, opens the page by hand and runs one frame. If the refresh runs,
        // the button is off again afterwards; if not, it stays as set here.
        previous->setActive(true);
        find("/UI/CarSelection")->setActive(true);
        world.stepFrames(1);
        EXPECT_EQ(previous->activeSelf(), !c.carPageRefreshed);
        find("/UI/CarSelection")->setActive(false);
        // Closes the pages that back could lead to, so that finding one shown afterwards means the
        // press opened it. The level page is then opened by hand, which gives each configuration
        // the same starting point.
        for (const char* page : {"/UI/MainMenu", "/UI/CarSelection", "/UI/ModeSelection"}) {
            find(page)->setActive(false);
        }
        find("/UI/LevelSelection")->setActive(true);
        press("/UI/LevelSelection/Back");
        EXPECT_TRUE(shown(c.levelBack));
        EXPECT_FALSE(shown("/UI/LevelSelection"));
    }
}

TEST_F(CareerFlow, OneSpriteAndOneFontReskinTheListedButtonsOnly) {
    struct Case {
        bool sprite, font;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.sprite << ", font " << c.font);
        settings().SingleSpriteMode = c.sprite;
        settings().SingleFontMode = c.font;
        // The sprite and font are supplied in every case, so whether a button changes depends on
        // the two mode switches alone.
        settings().sprite = {"rounded"};
        settings().font = {"DejaVuSans"};
        openMenu();
        auto spriteOf = [&](const char* path) {
            return find(path)->getComponent<platform::Image>()->sprite.name;
        };
        auto fontOf = [&](const char* path) {
            return find(path)->getComponentInChildren<platform::Text>(true)->font.name;
        };
        const std::string sprite = c.sprite ? "rounded" : "";
        EXPECT_EQ(spriteOf("/UI/MainMenu/Play"), sprite);
        EXPECT_EQ(spriteOf("/UI/ModeSelection/Back"), sprite)
            << "the mode page's back takes the sprite";
        // Looks at buttons on pages that are not open, so the new look must be applied to the
        // whole menu at the start and not page by page as each one opens.
        EXPECT_EQ(spriteOf("/UI/LevelSelection/Page2/7"), sprite);
        EXPECT_EQ(spriteOf("/UI/ExitMenu/No"), sprite);
        EXPECT_EQ(spriteOf("/UI/CarSelection/Select"), "") << "the select button is not listed";
        EXPECT_EQ(fontOf("/UI/MainMenu/Play"), c.font ? "DejaVuSans" : "DejaVuSans-Bold");
        // The sprite and the font go by separate lists: this button is in the first but not in the
        // second, so it keeps the bold font even with both modes on.
        EXPECT_EQ(fontOf("/UI/ModeSelection/Back"), "DejaVuSans-Bold") << "but not the font";
        EXPECT_EQ(fontOf("/UI/ControlSelection/Tilt"), c.font ? "DejaVuSans" : "DejaVuSans-Bold");
    }
}

} // namespace
} // namespace flows
