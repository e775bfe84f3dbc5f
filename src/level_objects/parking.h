#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// The difficulty flow's bay: its box trigger opens once every gate is passed, and the first
/// touch of the player's car raises the parked signal.
class Parking : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<Parking>& t);
    /// The car has entered the open bay; cleared by the level controller.
    static bool count;
    void onFrame() override;
    void onTriggerEnter(platform::Collider& other) override;
};

} // namespace carpark
