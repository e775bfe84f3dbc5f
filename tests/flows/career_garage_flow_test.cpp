// The career garage on the shipped scene: paints, wheel sets and upgrades bought with coins,
// the upgrade pop-up's price after each step, and the car data file's rename.
#include "career_fixture.h"

#include "garage/read_from_text_file.h"
#include "garage/vehicle_customizations.h"

using carpark::Vehicle_Customizations;
using platform::PrefStore;

namespace flows {
namespace {

// Root path of the garage panel; g() puts it in front of the relative paths used below.
constexpr const char* G = "/UI/CarSelection/Customizations";

class CareerGarage : public CareerFlow {
  protected:
    // Writes its keys before the menu opens, then browses to the car. Cars 1 to 4 get an unlock
    // key; car 0 is left without one.
    void openGarage(int car = 0) {
        PrefStore::setString("Rate", "Hide");
        for (int i = 1; i <= 4; ++i) {
            PrefStore::setString("Vehicle" + std::to_string(i), "Unlocked");
        }
        openMenu();
        toCar(car);
    }
    // Dereferences the static instance, so openGarage() has to come first, as it does for car()
    // and bodyColour().
    Vehicle_Customizations& garage() { return *Vehicle_Customizations::Instance; }
    Vehicle_Customizations::vehicle& car() { return *garage().current(); }
    std::string g(const std::string& rest) { return std::string(G) + "/" + rest; }
    // Reads the colour the body is drawn with, which during a preview differs from the stored
    // choice.
    platform::Color bodyColour() { return car().Body->drawMaterial().color(); }
};

// Buys one swatch per case from a cleared store. A purchase must write the marker, charge the
// price and remove the lock; a refusal must leave both the marker and the balance as they were.
TEST_F(CareerGarage, PaintsAndWheelSetsAreBoughtOnceAtTheirPrice) {
    struct Case {
        const char* row; // "Paint" or "Wheels"
        int swatch;
        int coins; // -1: no "Coins" key (the garage reads 50)
        bool bought;
    };
    // Paint 1 is tried with 100 and with 99 coins, one on each side of what it takes to buy it.
    // The rows with -1 rely on the fallback balance of 50, which covers swatch 0 of both rows but
    // not paint 3.
    const Case cases[] = {
        {"Paint", 1, 100, true},  {"Paint", 1, 99, false},   {"Paint", 5, 250, true},
        {"Wheels", 2, 150, true}, {"Wheels", 4, 299, false}, {"Paint", 0, -1, true},
        {"Wheels", 0, -1, true},  {"Paint", 3, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.swatch << " with " << c.coins);
        PrefStore::clearAll();
        openGarage(1);
        // The balance is set after the garage has opened, so a case passes only if the purchase
        // reads the store and not a balance remembered from opening.
        if (c.coins < 0) {
            PrefStore::deleteKey("Coins");
        } else {
            PrefStore::setInt("Coins", c.coins);
        }
        bool paint = std::string(c.row) == "Paint";
        const std::string name = car().name;
        // With the index at the end the key marks a swatch as owned; the same key without it holds
        // the chosen index.
        const std::string marker =
            name + (paint ? "-Color-" : "-Wheel-") + std::to_string(c.swatch);
        const std::string popUp = g(paint ? "ColorPopUp" : "WheelPopUp");
        const int price = paint ? car().Color_Prices[static_cast<std::size_t>(c.swatch)]
                                : car().Wheels_Prices[static_cast<std::size_t>(c.swatch)];
        press(g(std::string(c.row) + "/" + std::to_string(c.swatch)));
        ASSERT_TRUE(shown(popUp));
        EXPECT_EQ(text(popUp + "/Box"), "Want To Unlock For " + std::to_string(price) + "$");
        press(popUp + "/Confirm");
        // Mirrors the garage's fallback: with no key stored, a purchase must leave 50 minus the
        // price.
        int start = c.coins < 0 ? 50 : c.coins;
        if (c.bought) {
            EXPECT_TRUE(PrefStore::hasKey(marker));
            EXPECT_EQ(PrefStore::getInt("Coins", -1), start - price);
            EXPECT_FALSE(shown("/UI/NotEnoughCoins"));
            if (c.swatch > 0) {
                EXPECT_FALSE(shown(g(std::string(c.row) + (paint ? "/ColorLock" : "/WheelLock") +
                                     std::to_string(c.swatch))));
            }
            // Buying swatch 0 writes no chosen index, so the default of -1 comes back. For the
            // others the bought swatch is the highest one owned, as the store was cleared before
            // the case.
            EXPECT_EQ(PrefStore::getInt(name + (paint ? "-Color-" : "-Wheel-"), -1),
                      c.swatch == 0 ? -1 : c.swatch)
                << "the highest unlocked one above 0 is chosen";
            // Confirmed again: applied, not charged.
            int after = PrefStore::getInt("Coins", -1);
            press(popUp + "/Confirm");
            EXPECT_EQ(PrefStore::getInt("Coins", -1), after);
        } else {
            EXPECT_FALSE(PrefStore::hasKey(marker));
            EXPECT_TRUE(shown("/UI/NotEnoughCoins"));
            // In the case without a key, -1 is also the default given here, so the check shows
            // that a refusal does not create "Coins".
            EXPECT_EQ(PrefStore::getInt("Coins", -1), c.coins);
        }
    }
}

// Paint 4 is marked as owned before paint 2 is bought, which tells "the highest owned" apart from
// "the one just bought".
TEST_F(CareerGarage, UnlockingAPaintAppliesTheHighestUnlockedOneAndChoosingOneStoresIt) {
    PrefStore::setInt("Coins", 1000);
    openGarage(0);
    const std::string name = car().name;
    // Written with the garage already open, so the purchase has to look the markers up in the
    // store.
    PrefStore::setString(name + "-Color-4", "unlocked");
    press(g("Paint/2"));
    EXPECT_EQ(bodyColour(), car().Colors[2]) << "previewed";
    press(g("ColorPopUp/Confirm"));
    // Paint 2 was paid for, yet 4 is chosen and drawn, being the higher of the two owned.
    EXPECT_EQ(PrefStore::getInt(name + "-Color-"), 4);
    EXPECT_EQ(bodyColour(), car().Colors[4]);
    EXPECT_EQ(PrefStore::getString("ColorValues"),
              Vehicle_Customizations::colorText(car().Colors[4]));
    press(g("ColorPopUp/Close"));
    // An owned paint is chosen at once.
    press(g("Paint/2"));
    EXPECT_FALSE(shown(g("ColorPopUp")));
    // Pressing an owned swatch stores exactly that one, even though 4 is higher.
    EXPECT_EQ(PrefStore::getInt(name + "-Color-"), 2);
    EXPECT_EQ(bodyColour(), car().Colors[2]);
    EXPECT_EQ(Vehicle_Customizations::colorText({1, 0.5f, 0.25f, 1}),
              "RGBA(1.000, 0.500, 0.250, 1.000)");
}

// Buys the three steps one after another through the same open pop-up, then checks that nothing is
// sold past the top and that a short balance changes nothing.
TEST_F(CareerGarage, UpgradesRunToTheTopStepAndThePopUpNeverShowsAStalePrice) {
    PrefStore::setInt("Coins", 100000);
    openGarage(2);
    auto& v = car();
    const std::string name = v.name;
    const auto prices = v.Upgrade_charges;
    ASSERT_EQ(prices.size(), 3u);
    EXPECT_EQ(text(g("Stats/Level")), "Level 1");
    EXPECT_EQ(text(g("Stats/Upgrade")), "Upgrade   " + std::to_string(prices[0]));
    press(g("Stats/Upgrade"));
    // The pop-up stays open between rounds, so its text must already offer the next step: round 0
    // offers level 2 at prices[0], round 2 offers level 4 at prices[2].
    for (std::size_t step = 0; step < prices.size(); ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(shown(g("UpgradePopUp")));
        EXPECT_EQ(text(g("UpgradePopUp/Box")), "Upgrade To Level " + std::to_string(step + 2) +
                                                   " for " + std::to_string(prices[step]) + "$");
        int before = PrefStore::getInt("Coins");
        press(g("UpgradePopUp/Confirm"));
        EXPECT_EQ(PrefStore::getInt("Coins"), before - prices[step]);
        EXPECT_EQ(PrefStore::getInt(name + "-Current_Level-"), static_cast<int>(step) + 2);
        // The step's vector carries acceleration, braking and handling in x, y and z; they are
        // stored as whole numbers, hence the casts.
        const platform::Vec3& reached = v.Upgrade_Amount[step];
        EXPECT_EQ(PrefStore::getInt(name + "-Acceleration-"), static_cast<int>(reached.x));
        EXPECT_EQ(PrefStore::getInt(name + "-Braking-"), static_cast<int>(reached.y));
        EXPECT_EQ(PrefStore::getInt(name + "-Handling-"), static_cast<int>(reached.z));
        EXPECT_EQ(text(g("Stats/Level")), "Level " + std::to_string(step + 2));
        EXPECT_EQ(text(g("Stats/MaxAccel")), std::to_string(static_cast<int>(reached.x)) + "/100");
    }
    EXPECT_FALSE(shown(g("UpgradePopUp"))) << "no step is left to offer";
    EXPECT_EQ(text(g("Stats/Upgrade")), "Super Sonic");
    int coins = PrefStore::getInt("Coins");
    // Called directly because the pop-up with its button is closed. At the top level neither call
    // may charge coins or open it again.
    garage().Upgrade_To_Next_Level();
    garage().checkUpgradeStatus();
    EXPECT_EQ(PrefStore::getInt("Coins"), coins);
    EXPECT_FALSE(shown(g("UpgradePopUp")));
    // Short of coins: nothing changes.
    PrefStore::clearAll();
    // The garage is opened a second time from here, so the reference v taken earlier is left alone
    // and car() fetches the record afresh.
    PrefStore::setInt("Coins", 10);
    openGarage(2);
    press(g("Stats/Upgrade"));
    press(g("UpgradePopUp/Confirm"));
    EXPECT_TRUE(shown("/UI/NotEnoughCoins"));
    EXPECT_FALSE(PrefStore::hasKey(car().name + "-Current_Level-"));
    EXPECT_EQ(PrefStore::getInt("Coins"), 10);
}

// The bars need time to reach their values, so they are read after 3 s and within half a point.
TEST_F(CareerGarage, TheStatBarsEaseTowardsTheStatsAndTheTurnButtonsTurnTheCar) {
    openGarage(0);
    world.runFor(3.0);
    EXPECT_NEAR(garage().Accel->value(), static_cast<float>(car().Acceleration), 0.5f);
    EXPECT_NEAR(garage().Handle->value(), static_cast<float>(car().Handling), 0.5f);
    // One degree a frame while held, set as the car's world heading.
    platform::SceneObject* shownCar = record().currentCar();
    // Ten held frames give a heading of 10 degrees, then three the other way bring it back to 7.
    // The end call stops the first turn before the second begins.
    garage().PositiveRotateStart();
    world.stepFrames(10);
    EXPECT_NEAR(shownCar->transform().rotation().euler().y, 10.0f, 0.01f);
    garage().PositiveRotateEnd();
    garage().NegativeRotateStart();
    world.stepFrames(3);
    garage().NegativeRotateEnd();
    EXPECT_NEAR(shownCar->transform().rotation().euler().y, 7.0f, 0.01f);
}

// Purchases are keyed by the configured name, so the rename may change the label but not
// car().name; otherwise the paint marked below would no longer be found.
TEST_F(CareerGarage, TheCarDataFileRenamesTheShownNameOnlyAndLeavesPurchasesFound) {
    PrefStore::setInt("Coins", 1000);
    openGarage(1);
    const std::string configured = car().name;
    PrefStore::setString(configured + "-Color-3", "unlocked");
    press(g("Stats/Rename"));
    EXPECT_EQ(text(g("Stats/Name")), "Metro GT"); // the shipped content/Assets/Resources/Car2.txt
    EXPECT_EQ(car().name, configured);
    press(g("Paint/3"));
    EXPECT_FALSE(shown(g("ColorPopUp"))) << "the paint bought under the configured name is owned";
    EXPECT_EQ(PrefStore::getInt(configured + "-Color-"), 3);
}

// The swatch's object name is what gives its index. The names tried are a letter, a number on each
// side of the range, one too large for a 32-bit int, and a valid digit followed by a blank.
TEST_F(CareerGarage, ASwatchNamedOtherThanAnIndexInRangeSelectsNothing) {
    PrefStore::setInt("Coins", 1000);
    openGarage(0);
    const std::string name = car().name;
    for (const char* bad : {"x", "-1", "6", "99999999999", "2 "}) {
        SCOPED_TRACE(bad);
        find(g("Paint/2"))->setName(bad);
        press(g("Paint/") + bad);
        EXPECT_FALSE(shown(g("ColorPopUp")));
        EXPECT_FALSE(PrefStore::hasKey(name + "-Color-"));
        // Gives the swatch its real name back, since the next round looks it up as Paint/2.
        find(g("Paint/") + bad)->setName("2");
    }
    EXPECT_EQ(PrefStore::getInt("Coins"), 1000);
}

TEST(CarDataFile, TheFirstLineGivesFieldOneExactly) {
    using carpark::ReadFromTextFile;
    struct Case {
        std::string bytes;
        std::optional<std::string> name;
    };
    // The two UTF-16 rows pass a length of 8 because their zero bytes would otherwise end the
    // literal early. In the little-endian row the bytes E9 00 are U+00E9, which comes out as the
    // UTF-8 pair C3 A9.
    const Case cases[] = {
        {"Name:Racer", "Racer"},
        {"Name: Racer", " Racer"},           // taken as written, blanks included
        {"a:b:c:d", "b"},                    // between the first and the second colon
        {"Name:Racer\nName:Other", "Racer"}, // lines after the first are ignored
        {"Name:Racer\r\nx", "Racer"},
        {"Name:", ""}, // an empty name is a name
        {"NoColon", std::nullopt},
        {"", std::nullopt},
        {"\nName:Late", std::nullopt},   // the first line is empty
        {"\xEF\xBB\xBFName:Bom", "Bom"}, // a UTF-8 byte-order mark is not part of it
        {std::string("\xFF\xFEN\0:\0\xE9\0", 8), "\xC3\xA9"}, // UTF-16 LE
        {std::string("\xFE\xFF\0N\0:\0Z", 8), "Z"},           // UTF-16 BE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // Compares optionals, so an empty name and no name at all count as different results.
        EXPECT_EQ(ReadFromTextFile::nameFromFile(c.bytes), c.name);
    }
}

} // namespace
} // namespace flows
