#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// On the player's car: a collision with an object tagged "Enemy" raises the crash signal.
class FailGame : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<FailGame>& t);
    /// The car hit an obstacle; cleared by the level controller when it opens the crash panel.
    static bool count;
    void onStart() override;
    void onCollisionBegin(const platform::Collision& collision) override;
};

} // namespace carpark
