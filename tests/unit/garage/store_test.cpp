/*
 * Checks the store from browsing to buying: which car is shown, what a purchase charges and
 * stores, how long messages stay, and what survives a scene change. Handlers change the choice or
 * the preferences at once, while prices, locks and buttons are redrawn on the next step, so tests
 * step between an action and a check of the page. Cars have their own tests; rims and colours
 * share one parameterized suite driven by kItems. The last tests cover the static car choice, the
 * saving of a purchase and lookup by name.
 */
#include "garage/register_components.h"
#include "garage/store.h"
#include "store_fixture.h"

#include "platform/pref_store.h"
#include "platform/reflection.h"

#include <gtest/gtest.h>

namespace {

using garagetest::StoreScene;
using platform::PrefStore;
using platform::SceneObject;

class StoreTest : public ::testing::Test {
  protected:
    // Each test gets a new scene that has not been stepped, so it can prepare the wallet or the
    // store before the start runs.
    StoreScene s;
};

TEST_F(StoreTest, StartsOnTheFreeFirstCar) {
    // A value other than 0, so that the check below proves the start resets count.
    s.store->count = 3;
    s.step();
    EXPECT_EQ(carpark::Store::instance.get(), s.store);
    EXPECT_EQ(s.store->count, 0);
    EXPECT_EQ(s.store->activeCar.get(), s.cars[0]);
    EXPECT_EQ(s.shownCar(), 0);
    EXPECT_TRUE(s.specs[0]->activeSelf());
    EXPECT_FALSE(s.specs[1]->activeSelf());
    EXPECT_TRUE(s.colorSets[0]->activeSelf());
    EXPECT_FALSE(s.colorSets[4]->activeSelf());
    EXPECT_FALSE(s.buy->activeSelf());
    EXPECT_TRUE(s.select->activeSelf());
    EXPECT_FALSE(s.previous->activeSelf());
    EXPECT_EQ(s.price->text, "Free");
}

TEST_F(StoreTest, BrowsingShowsEachCarWithItsPriceAndStopsAtTheEnds) {
    s.step();
    s.store->Previous();
    EXPECT_EQ(s.store->count, 0);

    const char* prices[] = {"Free", "1500", "3000", "5000", "10000"};
    for (int i = 0; i < 5; ++i) {
        // Stepping at the top of the pass redraws the page for the Next pressed at the end of the
        // pass before.
        s.step();
        SCOPED_TRACE(i);
        EXPECT_EQ(s.shownCar(), i);
        EXPECT_EQ(s.store->activeCar.get(), s.cars[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(s.colorSets[static_cast<std::size_t>(i)]->activeSelf());
        EXPECT_EQ(s.price->text, prices[i]);
        EXPECT_EQ(s.buy->activeSelf(), i != 0);
        EXPECT_EQ(s.select->activeSelf(), i == 0);
        EXPECT_EQ(s.previous->activeSelf(), i != 0);
        EXPECT_EQ(s.next->activeSelf(), i != 4);
        s.store->Next();
    }
    // The fifth pass pressed Next on the last car, so count staying at 4 shows that browsing does
    // not wrap round.
    EXPECT_EQ(s.store->count, 4);
}

TEST_F(StoreTest, ShowsTheBalanceOnEachStep) {
    PrefStore::setInt("TotalCoins", 1234);
    s.step();
    EXPECT_EQ(s.total->text, "1234");
}

TEST_F(StoreTest, BuyingACarWithExactlyItsPriceEmptiesTheWallet) {
    PrefStore::setInt("TotalCoins", 1500);
    s.step();
    s.store->Next();
    s.step();
    s.store->btn_buy();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 0);
    EXPECT_EQ(PrefStore::getInt("car2"), 1);
    EXPECT_TRUE(s.success->activeSelf());
    // The page redraws on the next step, not in the handler.
    EXPECT_EQ(s.price->text, "1500");
    s.step();
    EXPECT_EQ(s.price->text, "Purchased");
    EXPECT_FALSE(s.buy->activeSelf());
    EXPECT_TRUE(s.select->activeSelf());

    // Just past the 2 s for which a message shows.
    s.world.runFor(2.05);
    EXPECT_FALSE(s.success->activeSelf());

    // Bought once: a second press neither charges nor shows a message.
    PrefStore::setInt("TotalCoins", 5000);
    s.store->btn_buy();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 5000);
    EXPECT_FALSE(s.success->activeSelf());
}

TEST_F(StoreTest, BuyingACarWithoutEnoughCoinsShowsTheFailureForTwoSeconds) {
    PrefStore::setInt("TotalCoins", 1499);
    s.step();
    s.store->Next();
    s.store->btn_buy();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1499);
    // hasKey tells a missing key from a stored 0, which getInt would not.
    EXPECT_FALSE(PrefStore::hasKey("car2"));
    ASSERT_TRUE(s.failure->activeSelf());
    EXPECT_EQ(s.failure->getComponent<platform::Text>()->text, "Failed !! Not Enough Coins.");
    EXPECT_FALSE(s.success->activeSelf());
    // Checked at 1.9 s and again at 2.1 s after the press, so the message must end between the
    // two.
    s.world.runFor(1.9);
    EXPECT_TRUE(s.failure->activeSelf());
    s.world.runFor(0.2);
    EXPECT_FALSE(s.failure->activeSelf());
}

TEST_F(StoreTest, AMessageEndsHiddenWhenThePlayerLeavesThePageWhileItShows) {
    // Enough coins shows the success message, too few the failure; either way the player
    // leaves the car page half a second later and comes back after the 2 s are long over.
    for (int coins : {1500, 10}) {
        SCOPED_TRACE(coins);
        // The first pass buys car 2. Without this the second pass would find it owned, show no
        // message and fail the assertion below.
        PrefStore::deleteKey("car2");
        PrefStore::setInt("TotalCoins", coins);
        s.step();
        s.store->Next();
        s.store->btn_buy();
        SceneObject* message = coins >= 1500 ? s.success : s.failure;
        ASSERT_TRUE(message->activeSelf());
        s.world.runFor(0.5);
        s.page->setActive(false);
        s.world.runFor(3.0);
        s.page->setActive(true);
        s.step();
        EXPECT_FALSE(s.success->activeSelf());
        EXPECT_FALSE(s.failure->activeSelf());
        // Goes back to car 1, so the Next of the second pass lands on car 2 again and not on car
        // 3.
        s.store->Previous();
    }
}

TEST_F(StoreTest, BuyOnTheFirstCarDoesNothing) {
    // More than any car costs, so an unchanged wallet cannot be due to a lack of coins.
    PrefStore::setInt("TotalCoins", 100000);
    s.step();
    s.store->btn_buy();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 100000);
    EXPECT_FALSE(s.success->activeSelf());
    EXPECT_FALSE(s.failure->activeSelf());
}

// Rims and colours follow the same rules with their own keys, prices, status and locks.
struct ItemCase {
    const char* name;
    const char* keyPrefix;
    // Indexed by item number, with a 0 for the free item, so prices[n] needs no shift: rim 3 costs
    // prices[3], which is 1500.
    int prices[5];
    void (carpark::Store::*buy)(int);
    // Pointers to data members, because the table exists before any scene does; the fixture
    // applies them to its own scene.
    platform::Text* StoreScene::*status;
    std::array<platform::SceneObject*, 4> StoreScene::*locks;
};

const ItemCase kItems[] = {
    {"rim",
     "r",
     {0, 500, 1000, 1500, 2000},
     &carpark::Store::btn_buy_rim1,
     &StoreScene::rimStatus,
     &StoreScene::rimLocks},
    {"colour",
     "c",
     {0, 1000, 2000, 3000, 4000},
     &carpark::Store::btn_buy_Color,
     &StoreScene::colorStatus,
     &StoreScene::colorLocks},
};

class StoreItemTest : public ::testing::TestWithParam<ItemCase> {
  protected:
    StoreScene s;
    void buy(int n) { (s.store->*GetParam().buy)(n); }
    const std::string& status() { return (s.*GetParam().status)->text; }
    // Valid for items 1 to 4; item 0 has no lock, and 0 would index out of range.
    platform::SceneObject* lock(int n) {
        return (s.*GetParam().locks)[static_cast<std::size_t>(n - 1)];
    }
    std::string key(int n) { return GetParam().keyPrefix + std::to_string(n); }
};

TEST_P(StoreItemTest, AKeyUnlocksOnlyWhenItHoldsTheItemsOwnNumber) {
    // Item 3's key holds 1, the wrong number, so it stays locked. Item 2's key holds 2 and
    // unlocks.
    PrefStore::setInt(key(3), 1);
    PrefStore::setInt(key(2), 2);
    s.step();
    EXPECT_TRUE(lock(3)->activeSelf());
    EXPECT_FALSE(lock(2)->activeSelf());
    EXPECT_TRUE(lock(1)->activeSelf());
    EXPECT_TRUE(lock(4)->activeSelf());
}

TEST_P(StoreItemTest, BuyingWithExactlyThePriceStoresTheNumber) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        // The wallet is set afresh to the exact price on each pass, so it must end at 0 every
        // time, whatever the earlier passes bought.
        PrefStore::setInt("TotalCoins", GetParam().prices[n]);
        buy(n);
        EXPECT_EQ(PrefStore::getInt("TotalCoins"), 0);
        EXPECT_EQ(PrefStore::getInt(key(n)), n);
        EXPECT_EQ(status(), "Purchased");
        EXPECT_TRUE(s.success->activeSelf());
        s.step();
        EXPECT_FALSE(lock(n)->activeSelf());
    }
}

TEST_P(StoreItemTest, TooFewCoinsSaysWhyAndStoresNothing) {
    const int price = GetParam().prices[3];
    PrefStore::setInt("TotalCoins", price - 1);
    buy(3);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), price - 1);
    EXPECT_FALSE(PrefStore::hasKey(key(3)));
    // For rims the wallet holds 1499, so the text reads "Need 1500 coins (have 1499)".
    const std::string why =
        "Need " + std::to_string(price) + " coins (have " + std::to_string(price - 1) + ")";
    EXPECT_EQ(status(), why);
    EXPECT_TRUE(s.failure->activeSelf());
    s.world.runFor(2.05);
    EXPECT_FALSE(s.failure->activeSelf());
    EXPECT_EQ(status(), why); // the status keeps what the sequence wrote
}

TEST_P(StoreItemTest, AnOwnedItemIsNotChargedAgain) {
    PrefStore::setInt(key(3), 3);
    // Enough for item 3 in both tables (1500 and 3000), so only ownership can explain why nothing
    // is charged.
    PrefStore::setInt("TotalCoins", 6000);
    buy(3);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 6000);
    EXPECT_EQ(PrefStore::getInt(key(3)), 3);
    EXPECT_EQ(status(), "Purchased");
    EXPECT_FALSE(s.success->activeSelf());
    EXPECT_FALSE(s.failure->activeSelf());
}

TEST_P(StoreItemTest, NumberZeroIsFreeAndOutOfRangeDoesNothing) {
    PrefStore::setInt("TotalCoins", 100000);
    (s.*GetParam().status)->text = "before";
    // The valid numbers are 0 to 4, and these two lie just outside. They go before buy(0), which
    // overwrites the marker text.
    buy(5);
    buy(-1);
    EXPECT_EQ(status(), "before");
    buy(0);
    EXPECT_EQ(status(), "Free");
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 100000);
    EXPECT_FALSE(s.success->activeSelf());
}

// GoogleTest needs unique, alphanumeric names. Any row not named "rim" becomes "Colour", so a
// third row would clash until it gets a name of its own here.
std::string itemName(const ::testing::TestParamInfo<ItemCase>& item) {
    return std::string(item.param.name) == "rim" ? "Rim" : "Colour";
}
INSTANTIATE_TEST_SUITE_P(RimsAndColours, StoreItemTest, ::testing::ValuesIn(kItems), itemName);

TEST(StoreChoice, SurvivesTheMenuSceneAndResetsWhenTheStoreStartsAgain) {
    {
        StoreScene s;
        s.step();
        s.store->Next();
        s.store->Next();
        EXPECT_EQ(carpark::Store::carChoice(), 2);
        // Replacing the scene ends the store, so its instance reads as null, yet the choice of 2
        // remains because it does not live in the component.
        s.world.engine().newScene("GamePlay");
        EXPECT_FALSE(carpark::Store::instance);
        EXPECT_EQ(carpark::Store::carChoice(), 2);
    }
    // The block above has closed the first world by now. The new store's start sets the choice
    // back to 0.
    StoreScene again;
    again.step();
    EXPECT_EQ(again.store->count, 0);
    EXPECT_EQ(carpark::Store::carChoice(), 0);
}

TEST(StoreChoice, APurchaseCommitsBalanceAndOwnershipTogether) {
    StoreScene s;
    PrefStore::setInt("TotalCoins", 5000);
    // Saves the starting balance first, so nothing is pending before the press, and 3500 after the
    // reopen can only come from the purchase.
    PrefStore::commit();
    s.step();
    s.store->Next();
    // The binding names its handler as a string, as a button in a scene does, so the components
    // are registered before it is invoked.
    platform::Binding press;
    press.target = s.page;
    press.handler = "btn_buy";
    carpark::registerGarageComponents();
    ASSERT_TRUE(press.invoke());
    EXPECT_FALSE(PrefStore::hasPending());
    s.world.reopenStore();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 3500);
    EXPECT_EQ(PrefStore::getInt("car2"), 1);
}

TEST(StoreRegistration, SceneFilesReachTheFieldsAndHandlers) {
    // Also called by the test above, so registration has to tolerate being repeated in one
    // process.
    carpark::registerGarageComponents();
    const platform::TypeDesc* d = platform::TypeRegistry::find("Store");
    ASSERT_NE(d, nullptr);
    for (const char* f : {"car1_specfication", "lockcolr1", "lockcolor4", "purchaseSucessText",
                          "Rim_Status", "Color_Status", "Totalcoin", "PriceCar"}) {
        EXPECT_NE(d->findField(f), nullptr) << f;
    }
    ASSERT_NE(d->findHandler("btn_buy_rim1"), nullptr);
    // The item number reaches the handler as an int argument, so the description must say that it
    // takes one.
    EXPECT_TRUE(d->findHandler("btn_buy_rim1")->takesInt);
    EXPECT_NE(d->findHandler("btn_buy_Color"), nullptr);
    EXPECT_NE(d->findHandler("Next"), nullptr);
}

} // namespace
