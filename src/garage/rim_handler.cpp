#include "garage/rim_handler.h"

#include "garage/scene_refs.h"
#include "garage/store.h"
#include "prefs/preference_keys.h"

#include "platform/pref_store.h"
#include "platform/scene_object.h"

namespace carpark {

namespace keys = preference_keys;

void RimHandler::describe(platform::TypeBuilder<RimHandler>& t) {
    t.field("count", &RimHandler::count)
        .handler("rimSelected", &RimHandler::rimSelected)
        .handler("rimHandler", &RimHandler::rimHandler);
}

void RimHandler::onStart() {
    instance = this;
}

void RimHandler::rimSelected(int rim) {
    rimHandler(rim);
}

void RimHandler::rimHandler(int temp) {
    platform::PrefStore::setInt(keys::SelectedRim, temp);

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
