#pragma once
// The chase camera's look back: while the player's car is in reverse it swings round to the
// front of the car and looks over it the way the car is going, and swings back after.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"

namespace platform {
class CarController;
} // namespace platform

namespace carpark {

/// Beside a ChaseCamera. Off unless the settings switch the look back on.
class LookBackCamera : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<LookBackCamera>& t);
    /// Degrees a second the view swings.
    float turnSpeed = 240;

    /// How far the view is swung now: 0 behind the car, 180 ahead of it looking back.
    float swing() const { return m_swing; }

    void onFrame() override;
    void onDisable() override;

  private:
    platform::Ref<platform::CarController> m_car;
    float m_swing = 0;
};

} // namespace carpark
