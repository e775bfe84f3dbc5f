#include "garage/rim_handler.h"

#include "garage/store.h"
#include "prefs/preference_keys.h"

#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <algorithm>
#include <array>
#include <string>

namespace carpark {

namespace keys = preference_keys;

namespace {
// Leaves rim set `rim` the only one shown on a car; a car without that set keeps its rims.
void showRimSet(platform::SceneObject* car, int rim) {
    platform::SceneObject* rims = car ? car->child(1) : nullptr;
    if (!rims || rim < 0 || rim >= static_cast<int>(rims->childCount())) {
        return;
    }
    for (std::size_t i = 0; i < rims->childCount(); ++i) {
        rims->child(i)->setActive(static_cast<int>(i) == rim);
    }
}

// The largest rim index any button of the scene passes to this handler, or -1.
void largestRimArgument(const platform::SceneObject& o, const RimHandler& handler, int& largest) {
    if (const auto* button = o.getComponent<platform::Button>()) {
        for (const platform::Binding& b : button->onClick) {
            if (b.target.get() == &handler.object() && b.argument &&
                (b.handler == "rimSelected" || b.handler == "rimHandler")) {
                largest = std::max(largest, *b.argument);
            }
        }
    }
    for (const auto& child : o.children()) {
        largestRimArgument(*child, handler, largest);
    }
}
} // namespace

// A rim choice acts on the store's car on show: child 1 of the car holds one rim set per index
// the buttons pass.
static void check(const RimHandler& handler, platform::CheckReport& report) {
    const platform::SceneObject& self = handler.object();
    const platform::Scene* scene = self.scene();
    if (!scene) {
        return;
    }
    const Store* store = nullptr;
    int largest = -1;
    for (const auto& root : scene->roots()) {
        if (!store) {
            store = root->getComponentInChildren<Store>(true);
        }
        largestRimArgument(*root, handler, largest);
    }
    const std::array<const platform::Ref<platform::SceneObject>*, 5> listed{
        &handler.car1, &handler.car2, &handler.car3, &handler.car4, &handler.car5};
    // Without buttons, the listed cars must hold every rim set the store sells (0 to 4).
    constexpr int kLastRimSold = 4;
    for (const auto* car : listed) {
        const platform::SceneObject* rims = *car ? (*car)->child(1) : nullptr;
        if (*car &&
            (!rims || static_cast<int>(rims->childCount()) <= std::max(largest, kLastRimSold))) {
            report.problem(**car, "the car has too few rim sets to wear every rim sold");
        }
    }
    if (largest < 0) {
        return; // no rim buttons: a level's handler only fits the listed cars
    }
    if (!store) {
        report.problem(self, "no Store in the scene: rim choices have no car to act on");
        return;
    }
    for (const auto* car : {&store->car1, &store->car2, &store->car3, &store->car4, &store->car5}) {
        const platform::SceneObject* rims = *car ? (*car)->child(1) : nullptr;
        if (rims && largest >= static_cast<int>(rims->childCount())) {
            report.problem(*rims, "no rim set " + std::to_string(largest) +
                                      ": a rim button passes it, and every rim would hide");
        }
    }
}

void RimHandler::describe(platform::TypeBuilder<RimHandler>& t) {
    t.field("count", &RimHandler::count)
        .field("car1", &RimHandler::car1)
        .field("car2", &RimHandler::car2)
        .field("car3", &RimHandler::car3)
        .field("car4", &RimHandler::car4)
        .field("car5", &RimHandler::car5)
        .handler("rimSelected", &RimHandler::rimSelected)
        .handler("rimHandler", &RimHandler::rimHandler)
        .check(&check);
}

void RimHandler::onStart() {
    instance = this;
    if (platform::PrefStore::hasKey(keys::SelectedRim)) {
        fitListedCars(platform::PrefStore::getInt(keys::SelectedRim));
    }
}

void RimHandler::fitListedCars(int rim) const {
    for (const auto* car : {&car1, &car2, &car3, &car4, &car5}) {
        showRimSet(car->get(), rim);
    }
}

void RimHandler::rimSelected(int rim) {
    rimHandler(rim);
}

void RimHandler::rimHandler(int temp) {
    platform::PrefStore::setInt(keys::SelectedRim, temp);
    // One choice for every car: the others show it when browsed to, as they will drive.
    fitListedCars(temp);

    Store* store = Store::instance.get();
    platform::SceneObject* car = store ? store->activeCar.get() : nullptr;
    platform::SceneObject* rims = car ? car->child(1) : nullptr;
    if (!rims) {
        return;
    }
    count = static_cast<int>(rims->childCount());
    for (int i = 0; i < count; ++i) {
        rims->child(static_cast<std::size_t>(i))->setActive(false);
        // The status ends as "Free" only on a car with a single rim set.
        setText(store->Rim_Status, i == 0 ? "Free" : "Purchased");
    }
    // An index that names no rim set leaves them all hidden, as the loop left them.
    if (temp >= 0 && temp < count) {
        rims->child(static_cast<std::size_t>(temp))->setActive(true);
    }
}

} // namespace carpark
