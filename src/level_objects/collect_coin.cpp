#include "level_objects/collect_coin.h"

#include "level/gameplay_new.h"
#include "level_objects/player_car.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "prefs/coins.h"
#include "prefs/preference_keys.h"

namespace carpark {

int CollectCoin::count = 0;

void CollectCoin::describe(platform::TypeBuilder<CollectCoin>& t) {
    t.handler("Coindestroy", &CollectCoin::Coindestroy);
}

void CollectCoin::onStart() {
    count = 0;
}

void CollectCoin::onTriggerEnter(platform::Collider& other) {
    if (!isPlayerCar(other)) {
        return;
    }
    auto* volume = object().getComponent<platform::SphereCollider>();
    // One pick-up per coin, even when several player colliders enter in the same step.
    if (volume && !volume->enabled()) {
        return;
    }
    if (GameplayNew* controller = GameplayNew::instance.get()) {
        controller->CollectSound();
    }
    if (volume) {
        volume->setEnabled(false);
    }
    namespace keys = preference_keys;
    platform::PrefStore::setInt(
        keys::TotalCoins, addCoins(platform::PrefStore::getInt(keys::TotalCoins, 0), kCoinValue));
    scheduleCall("Coindestroy", 0.1f);
    count = addCoins(count, kCoinValue);
}

void CollectCoin::Coindestroy() {
    object().destroy();
}

} // namespace carpark
