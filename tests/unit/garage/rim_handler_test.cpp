/*
 * Checks how a rim choice is stored, shown on cars and reported in the status text. A choice hides
 * all rim sets but the chosen one on the store's active car, and does the same for the cars listed
 * in the handler's own fields. The start applies a stored choice to the listed cars, so tests of
 * the start write SelectedRim and fill those fields before stepping.
 */
#include "garage/rim_handler.h"
#include "store_fixture.h"

#include "platform/pref_store.h"

#include <gtest/gtest.h>

namespace {

using carpark::RimHandler;
using garagetest::StoreScene;
using platform::PrefStore;

// The constructor ends with a step, so the store has set its activeCar, which activeSets()
// dereferences, before a test body runs.
struct RimScene : StoreScene {
    RimHandler* rims = nullptr;
    explicit RimScene(int rimSets) : StoreScene(rimSets) {
        rims = &platform::SceneObject::create("Rims", page).addComponent<RimHandler>();
        step();
    }
    /// Active flags of the rim sets of the car on show.
    std::vector<bool> activeSets() const {
        std::vector<bool> out;
        platform::SceneObject* r = store->activeCar->child(1);
        for (std::size_t i = 0; i < r->childCount(); ++i) {
            out.push_back(r->child(i)->activeSelf());
        }
        return out;
    }
};

TEST(RimHandler, ChoosingARimLeavesOnlyThatSetActiveAndStoresIt) {
    RimScene s(5);
    EXPECT_EQ(RimHandler::instance.get(), s.rims);
    s.rims->rimSelected(3);
    EXPECT_EQ(PrefStore::getInt("SelectedRim"), 3);
    // count is the number of rim sets found, not the chosen index 3.
    EXPECT_EQ(s.rims->count, 5);
    EXPECT_EQ(s.activeSets(), (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(s.rimStatus->text, "Purchased");

    s.rims->rimSelected(0);
    EXPECT_EQ(PrefStore::getInt("SelectedRim"), 0);
    EXPECT_EQ(s.activeSets(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(s.rimStatus->text, "Purchased");
}

TEST(RimHandler, ActsOnTheCarOnShow) {
    RimScene s(5);
    s.store->Next();
    // After this step the store's activeCar is car 2, and that is the car whose sets the handler
    // switches.
    s.step();
    s.rims->rimHandler(2);
    EXPECT_TRUE(s.cars[1]->child(1)->child(2)->activeSelf());
    EXPECT_FALSE(s.cars[1]->child(1)->child(0)->activeSelf());
    EXPECT_TRUE(s.cars[0]->child(1)->child(0)->activeSelf()); // car 1 untouched
}

TEST(RimHandler, ASingleRimSetReadsFree) {
    RimScene s(1);
    s.rims->rimSelected(0);
    EXPECT_EQ(s.activeSets(), (std::vector<bool>{true}));
    // Index 0 reads "Purchased" when there are five sets, so the "Free" here comes from the car
    // having a single set.
    EXPECT_EQ(s.rimStatus->text, "Free");
}

TEST(RimHandler, AnIndexThatNamesNoSetHidesThemAllWithoutFailing) {
    RimScene s(3);
    // Three sets have indexes 0 to 2, so 4 matches none of them. The choice is stored all the
    // same.
    s.rims->rimSelected(4);
    EXPECT_EQ(PrefStore::getInt("SelectedRim"), 4);
    EXPECT_EQ(s.activeSets(), (std::vector<bool>{false, false, false}));
}

} // namespace

namespace {

// Compares each set's flag with i == set: with five sets and set 2, the flags must be false,
// false, true, false, false.
bool onlySetShown(const platform::SceneObject& car, std::size_t set) {
    const platform::SceneObject& r = *car.child(1);
    for (std::size_t i = 0; i < r.childCount(); ++i) {
        if (r.child(i)->activeSelf() != (i == set)) {
            return false;
        }
    }
    return true;
}

TEST(RimHandler, ListedCarsWearTheStoredRimFromStartAndEveryLaterChoice) {
    StoreScene s(5);
    PrefStore::setInt("SelectedRim", 2);
    auto& rims = platform::SceneObject::create("Rims", s.page).addComponent<RimHandler>();
    rims.car1 = s.cars[0];
    rims.car2 = s.cars[1];
    rims.car3 = s.cars[2];
    s.step();
    EXPECT_TRUE(onlySetShown(*s.cars[0], 2));
    EXPECT_TRUE(onlySetShown(*s.cars[2], 2));
    // Car 4 still has all its sets active, so the helper already fails at set 0.
    EXPECT_FALSE(onlySetShown(*s.cars[3], 2)); // not listed: left as authored

    rims.rimSelected(4);
    for (std::size_t k : {0u, 1u, 2u}) {
        EXPECT_TRUE(onlySetShown(*s.cars[k], 4)) << k;
    }
}

TEST(RimHandler, NoStoredChoiceLeavesTheListedCarsAsAuthored) {
    StoreScene s(5);
    auto& rims = platform::SceneObject::create("Rims", s.page).addComponent<RimHandler>();
    rims.car1 = s.cars[0];
    s.step();
    for (std::size_t i = 0; i < 5; ++i) {
        // A missing key reads as 0 through getInt, which would leave set 0 alone active. All five
        // staying active shows that a missing choice is not treated as choice 0.
        EXPECT_TRUE(s.cars[0]->child(1)->child(i)->activeSelf());
    }
}

} // namespace
