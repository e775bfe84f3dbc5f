#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// Spins its object about the local vertical axis.
class CoinRotate : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<CoinRotate>& t);
    /// Degrees per second.
    float speed = 0;
    void onFrame() override;
};

} // namespace carpark
