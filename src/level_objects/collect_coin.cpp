/*
 * Turns the first touch of the player's car into coins: the sphere is switched off, the value goes
 * to the banked total and to the level's count, and the coin's object is destroyed shortly after.
 * Three pick-ups bring count from 0 to 150.
 */
#include "level_objects/collect_coin.h"

#include "level_objects/level_host.h"
#include "level_objects/player_car.h"
#include "platform/physics.h"
#include "prefs/coins.h"

namespace carpark {

int CollectCoin::count = 0;

// A coin counts once through its own sphere.
static void check(const CollectCoin& coin, platform::CheckReport& report) {
    const auto* volume = coin.object().getComponent<platform::SphereCollider>();
    if (!volume) {
        report.problem(coin.object(), "CollectCoin has no SphereCollider: the coin can be "
                                      "picked up more than once");
    } else if (!volume->isTrigger) {
        report.problem(coin.object(), "the coin's SphereCollider is not a trigger");
    }
}

void CollectCoin::describe(platform::TypeBuilder<CollectCoin>& t) {
    t.handler("Coindestroy", &CollectCoin::Coindestroy).check(&check);
}

void CollectCoin::onStart() {
    // The count is shared by all coins, so they have to start before the first pick-up.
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
    if (LevelHost* host = LevelHost::current()) {
        host->playCoinSound();
    }
    if (volume) {
        // From here the test above turns away the car's other colliders during the 0.1 s before
        // the object goes.
        volume->setEnabled(false);
    }
    kTotalCoins.credit(kCoinValue);
    scheduleCall("Coindestroy", 0.1f);
    count = addCoins(count, kCoinValue);
}

void CollectCoin::Coindestroy() {
    object().destroy();
}

} // namespace carpark
