#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// A coin: a sphere trigger that banks 50 coins under "TotalCoins" at the moment of pick-up.
class CollectCoin : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<CollectCoin>& t);

    /// Coin units collected in the current level, 50 per coin; every coin resets it at start.
    static int count;
    static constexpr int kCoinValue = 50;

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;
    void Coindestroy();
};

} // namespace carpark
