/*
 * Runs the car store: browsing five cars and selling cars, rims and colours for coins. Next and
 * Previous move count, and onStep redraws the page from count and the stored preferences, so the
 * buy handlers need not touch the buy button or the locks. A purchase spends the coins, writes the
 * owned key and commits, then starts a timed message. The static lastCount follows count so that
 * the chosen car can still be read once the store is gone.
 */
#include "garage/store.h"

#include "prefs/coins.h"
#include "prefs/preference_keys.h"

#include "platform/pref_store.h"
#include "platform/scene.h"

#include <array>
#include <string>

namespace carpark {

namespace keys = preference_keys;

namespace {

using platform::PrefStore;

// All three tables are indexed by item number, with the free item at 0, so the number needs no
// shift: car 2 costs 3000 and rim 3 costs 1500.
constexpr std::array<int, Store::kCarCount> kCarPrices{0, 1500, 3000, 5000, 10000};
constexpr std::array<int, 5> kRimPrices{0, 500, 1000, 1500, 2000};
constexpr std::array<int, 5> kColorPrices{0, 1000, 2000, 3000, 4000};

} // namespace

// The store switches its objects without looking; the rim sets and swatches of each car are
// laid out as the rim handler and the paint buttons expect.
static void check(const Store& store, platform::CheckReport& report) {
    // Rim set 0 and the four rims for sale.
    constexpr std::size_t kRimSets = 5;
    const std::array<const platform::Ref<platform::SceneObject>*, 5> cars{
        &store.car1, &store.car2, &store.car3, &store.car4, &store.car5};
    const std::array<const platform::Ref<platform::SceneObject>*, 5> colorSets{
        &store.colorSet_Car1, &store.colorSet_Car2, &store.colorSet_Car3, &store.colorSet_Car4,
        &store.colorSet_Car5};
    // Cars and swatch sets are paired by position, so both lists must stay in the same order.
    for (std::size_t k = 0; k < cars.size(); ++k) {
        // An empty car or swatch set is a required field, reported as such.
        const platform::SceneObject* car = cars[k]->get();
        // The child count is tested first because the branch below dereferences child 1.
        if (car && car->childCount() < 2) {
            report.problem(*car, "the car has no child 1: no rim sets to show");
        } else if (car) {
            const platform::SceneObject& rims = *car->child(1);
            if (rims.childCount() < kRimSets) {
                report.problem(rims, std::to_string(rims.childCount()) + " rim sets; rims 0 to " +
                                         std::to_string(kRimSets - 1) + " are sold");
            }
            // Counts the rim sets' own active flags, so that none shown and several shown are both
            // reported.
            int shown = 0;
            for (const auto& rim : rims.children()) {
                shown += rim->activeSelf() ? 1 : 0;
            }
            if (shown != 1) {
                report.problem(rims,
                               std::to_string(shown) +
                                   " rim sets are active in the scene; exactly one should be");
            }
        }
        const platform::SceneObject* swatches = colorSets[k]->get();
        if (swatches && swatches->childCount() < 5) {
            report.problem(*swatches, std::to_string(swatches->childCount()) +
                                          " paint swatches; each car has five");
        }
    }
}

void Store::describe(platform::TypeBuilder<Store>& t) {
    t.field("count", &Store::count)
        .required("nextbtn", &Store::nextbtn)
        .required("previousbtn", &Store::previousbtn)
        .required("car1", &Store::car1)
        .required("car2", &Store::car2)
        .required("car3", &Store::car3)
        .required("car4", &Store::car4)
        .required("car5", &Store::car5)
        .required("car1_specfication", &Store::car1_specfication)
        .required("car2_specification", &Store::car2_specification)
        .required("car3_specification", &Store::car3_specification)
        .required("car4_specification", &Store::car4_specification)
        .required("car5_specification", &Store::car5_specification)
        .field("activeCar", &Store::activeCar)
        .required("buybtn", &Store::buybtn)
        .required("selectbtn", &Store::selectbtn)
        .required("Totalcoin", &Store::Totalcoin)
        .required("PriceCar", &Store::PriceCar)
        .required("purchaseSucessText", &Store::purchaseSucessText)
        .required("unableToPurchaseText", &Store::unableToPurchaseText)
        .required("lockcolr1", &Store::lockcolr1)
        .required("lockcolor2", &Store::lockcolor2)
        .required("lockcolor3", &Store::lockcolor3)
        .required("lockcolor4", &Store::lockcolor4)
        .required("lockrim1", &Store::lockrim1)
        .required("lockrim2", &Store::lockrim2)
        .required("lockrim3", &Store::lockrim3)
        .required("lockrim4", &Store::lockrim4)
        .required("colorSet_Car1", &Store::colorSet_Car1)
        .required("colorSet_Car2", &Store::colorSet_Car2)
        .required("colorSet_Car3", &Store::colorSet_Car3)
        .required("colorSet_Car4", &Store::colorSet_Car4)
        .required("colorSet_Car5", &Store::colorSet_Car5)
        .required("Rim_Status", &Store::Rim_Status)
        .required("Color_Status", &Store::Color_Status)
        .handler("Next", &Store::Next)
        .handler("Previous", &Store::Previous)
        .handler("btn_buy", &Store::btn_buy)
        .handler("btn_buy_rim1", &Store::btn_buy_rim1)
        .handler("btn_buy_Color", &Store::btn_buy_Color)
        .check(&check);
}

// Answers with or without a live store: count while there is one, otherwise the last value copied
// from it.
int Store::carChoice() {
    if (Store* s = instance.get()) {
        return s->count;
    }
    return lastCount;
}

// Index counts from 0, as count does. Car 0 and an index out of range both give 0, so a caller
// cannot tell free from invalid by the price and must check the range itself.
int Store::carPrice(int index) {
    return index >= 1 && index <= 4 ? kCarPrices[static_cast<std::size_t>(index)] : 0;
}
int Store::rimPrice(int rimNo) {
    return rimNo >= 1 && rimNo <= 4 ? kRimPrices[static_cast<std::size_t>(rimNo)] : 0;
}
int Store::colorPrice(int colorNo) {
    return colorNo >= 1 && colorNo <= 4 ? kColorPrices[static_cast<std::size_t>(colorNo)] : 0;
}

// Each visit starts at the free first car, whatever count the scene holds. Resetting lastCount too
// makes carChoice agree if the player leaves without browsing.
void Store::onStart() {
    instance = this;
    count = 0;
    lastCount = 0;
    activeCar = car1;
    setActive(buybtn, false);
    setActive(selectbtn, true);
    setText(PriceCar, "Free");
    setActive(colorSet_Car1, true);
}

void Store::onDisable() {
    // Leaving the page stops the message sequences before they hide their message; a message
    // must not greet the player for good on the next visit.
    setActive(purchaseSucessText, false);
    setActive(unableToPurchaseText, false);
}

void Store::onDestroy() {
    // The level scene asks for the choice after this store is gone.
    if (instance.get() == this) {
        lastCount = count;
    }
}

// Index must be 0 to 4, since it picks from the arrays unchecked; onStep tests it before calling.
// The three arrays run in the same car order, so one pass shows the car, specification and
// swatches of index and hides those of the other four.
void Store::showCar(int index) {
    const std::array<platform::Ref<platform::SceneObject>*, 5> cars{&car1, &car2, &car3, &car4,
                                                                    &car5};
    const std::array<platform::Ref<platform::SceneObject>*, 5> specs{
        &car1_specfication, &car2_specification, &car3_specification, &car4_specification,
        &car5_specification};
    const std::array<platform::Ref<platform::SceneObject>*, 5> colorSets{
        &colorSet_Car1, &colorSet_Car2, &colorSet_Car3, &colorSet_Car4, &colorSet_Car5};
    for (int i = 0; i < 5; ++i) {
        const auto k = static_cast<std::size_t>(i);
        setActive(*cars[k], i == index);
        setActive(*specs[k], i == index);
        setActive(*colorSets[k], i == index);
    }
    // The rim handler acts on activeCar, so it has to follow the car on show.
    activeCar = *cars[static_cast<std::size_t>(index)];

    // Previous hides on the first car and Next on the last; the rows between leave the
    // buttons as the neighbouring rows set them.
    if (index == 0) {
        setActive(previousbtn, false);
    } else if (index == 1) {
        setActive(previousbtn, true);
    } else if (index == 3) {
        setActive(nextbtn, true);
    } else if (index == 4) {
        setActive(nextbtn, false);
    }

    // Car 0 is free and has no owned key to look up, so it returns before the preference is read.
    if (index == 0) {
        setText(PriceCar, "Free");
        setActive(buybtn, false);
        setActive(selectbtn, true);
        return;
    }
    // Keys number the cars from 1 while index counts from 0: index 2 reads carBought(3). A car is
    // marked owned with 1, unlike rims and colours, which hold their own number.
    if (PrefStore::getInt(keys::carBought(index + 1), 0) == 1) {
        setActive(buybtn, false);
        setActive(selectbtn, true);
        setText(PriceCar, "Purchased");
    } else {
        setActive(buybtn, true);
        setActive(selectbtn, false);
        setText(PriceCar, std::to_string(carPrice(index)));
    }
}

void Store::onStep() {
    // Copied on each step as well, which covers a count changed by something other than Next and
    // Previous.
    lastCount = count;
    setText(Totalcoin, std::to_string(kTotalCoins.balance()));
    // With count outside 0 to 4 the page stays as it was, because showCar would index past its
    // arrays.
    if (count >= 0 && count <= 4) {
        showCar(count);
    }

    const std::array<platform::Ref<platform::SceneObject>*, 4> rimLocks{&lockrim1, &lockrim2,
                                                                        &lockrim3, &lockrim4};
    const std::array<platform::Ref<platform::SceneObject>*, 4> colorLocks{&lockcolr1, &lockcolor2,
                                                                          &lockcolor3, &lockcolor4};
    // Item n has its lock at position n - 1, as item 0 is free and has none. Locks are only hidden
    // here, so one that is not yet bought stays as the scene has it.
    for (int n = 1; n <= 4; ++n) {
        const auto k = static_cast<std::size_t>(n - 1);
        // Only the item's own number marks it bought ("r3" holds 3), never 1 for all.
        if (PrefStore::getInt(keys::rimBought(n), 0) == n) {
            setActive(*rimLocks[k], false);
        }
        if (PrefStore::getInt(keys::colorBought(n), 0) == n) {
            setActive(*colorLocks[k], false);
        }
    }
}

// Stops at the last car instead of wrapping round. The display changes on the next onStep, while
// lastCount is updated at once.
void Store::Next() {
    if (count < 4) {
        ++count;
    }
    lastCount = count;
}

void Store::Previous() {
    if (count > 0) {
        --count;
    }
    lastCount = count;
}

// Sells the car on show. With count 2 the key is carBought(3) and the price 3000; once the key
// holds 1, the next onStep swaps the buy button for the select button. Car 0 is free and is turned
// away by the range test.
void Store::btn_buy() {
    if (count < 1 || count > 4) {
        return;
    }
    const std::string key = keys::carBought(count + 1);
    // A second press on an owned car must not take the coins again.
    if (PrefStore::getInt(key, 0) == 1) {
        return;
    }
    // Balance and ownership are written in this one handler, so they commit together.
    if (kTotalCoins.spend(carPrice(count))) {
        PrefStore::setInt(key, 1);
        // Saved before it is shown: a failed save undoes both and says so on the screen.
        if (PrefStore::commit()) {
            startSequence(purchase_sucess());
        }
    } else {
        // Reached when spend returns false; no key has been written by then.
        startSequence(unable_purchase());
    }
}

// Rims and colours sell the same way: item 0 is free, an item owned holds its own number under
// its key, and a purchase shows its outcome in the kind's status text.
struct Store::ItemKind {
    // Maps an item number to its preference key.
    std::string (*key)(int);
    int (*price)(int);
    // Pointers to members, not to one store's objects: buyItem applies them to its own store
    // through this->*, so the constants below can exist without a store.
    platform::Ref<platform::Text> Store::*status;
    platform::Sequence (Store::*bought)();
    // Takes the reason for the refusal, which the sequence puts in the status text.
    platform::Sequence (Store::*refused)(std::string);
};

namespace {
const Store::ItemKind kRims{&keys::rimBought, &Store::rimPrice, &Store::Rim_Status,
                            &Store::rim_purchase_successfully, &Store::rim_purchase_unsuccessfully};
const Store::ItemKind kColors{&keys::colorBought, &Store::colorPrice, &Store::Color_Status,
                              &Store::color_purchase_successfully,
                              &Store::color_purchase_unsuccessfully};
} // namespace

// Runs one purchase for either kind. For rim 3 it reads the key rimBought(3), spends 1500, stores
// 3 under that key, commits and starts the bought sequence. The free item and an owned one only
// set the status text.
void Store::buyItem(const ItemKind& kind, int n) {
    if (n == 0) {
        setText(this->*kind.status, "Free");
        return;
    }
    // The price functions return 0 outside 1 to 4, so a wrong number has to stop here or it would
    // be offered at no cost.
    if (n < 1 || n > 4) {
        return;
    }
    const std::string key = kind.key(n);
    if (PrefStore::getInt(key, 0) == n) {
        // Owned already: paying again would buy nothing.
        setText(this->*kind.status, "Purchased");
        return;
    }
    const int price = kind.price(n);
    // Read before the attempt, so a refusal quotes what the player held: "Need 1500 coins (have
    // 900)".
    const long long balance = kTotalCoins.balance();
    if (!kTotalCoins.spend(price)) {
        // Why it failed, not a bare price the player cannot tell from a price tag.
        startSequence((this->*kind.refused)("Need " + std::to_string(price) + " coins (have " +
                                            std::to_string(balance) + ")"));
        return;
    }
    // Stores n and not 1, because the owned test above and the lock test in onStep both compare
    // with the item's own number.
    PrefStore::setInt(key, n);
    if (PrefStore::commit()) {
        startSequence((this->*kind.bought)());
    }
}

// The button passes the rim number, 0 for the free set; despite the name, it serves every rim.
void Store::btn_buy_rim1(int rimNo) {
    buyItem(kRims, rimNo);
}

void Store::btn_buy_Color(int colorNo) {
    buyItem(kColors, colorNo);
}

// Runs as a coroutine: the message goes up, co_await hands control back for two seconds, and the
// last line hides it. The wait does not block the page.
platform::Sequence Store::purchase_sucess() {
    setActive(unableToPurchaseText, false); // one message at a time: they share a place
    setActive(purchaseSucessText, true);
    co_await platform::WaitSeconds{2};
    setActive(purchaseSucessText, false);
}

platform::Sequence Store::unable_purchase() {
    setActive(purchaseSucessText, false);
    setActive(unableToPurchaseText, true);
    co_await platform::WaitSeconds{2};
    setActive(unableToPurchaseText, false);
}

// Uses the same message objects as a car purchase and also sets the rim status, which stays after
// the message is hidden.
platform::Sequence Store::rim_purchase_successfully() {
    setActive(unableToPurchaseText, false);
    setActive(purchaseSucessText, true);
    setText(Rim_Status, "Purchased");
    co_await platform::WaitSeconds{2};
    setActive(purchaseSucessText, false);
}

// The text is taken by value so that the coroutine keeps its own copy. The string buyItem builds
// is a temporary that ends with the startSequence statement, while the sequence lives on through
// its wait.
platform::Sequence Store::rim_purchase_unsuccessfully(std::string rimRate) {
    setActive(purchaseSucessText, false);
    setActive(unableToPurchaseText, true);
    setText(Rim_Status, rimRate);
    co_await platform::WaitSeconds{2};
    setActive(unableToPurchaseText, false);
}

// Same steps as the rim version, but writes to Color_Status, so the rim status keeps its last
// text.
platform::Sequence Store::color_purchase_successfully() {
    setActive(unableToPurchaseText, false);
    setActive(purchaseSucessText, true);
    setText(Color_Status, "Purchased");
    co_await platform::WaitSeconds{2};
    setActive(purchaseSucessText, false);
}

// By value for the same reason as the rim refusal. The reason stays in Color_Status after the two
// seconds, until something else sets that text.
platform::Sequence Store::color_purchase_unsuccessfully(std::string colorRate) {
    setActive(purchaseSucessText, false);
    setActive(unableToPurchaseText, true);
    setText(Color_Status, colorRate);
    co_await platform::WaitSeconds{2};
    setActive(unableToPurchaseText, false);
}

} // namespace carpark
