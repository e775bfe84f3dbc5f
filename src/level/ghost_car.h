#pragma once
// The best attempt's car, driven again beside the player's: a see-through copy of the car's
// look that follows the poses the best attempt recorded, in step with the attempt's clock, its
// wheels steered and turned as the recorded car's were. It has no body and no collider, so it
// touches nothing and sets off no trigger.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/replay.h"

#include <array>
#include <cstddef>
#include <memory>

namespace carpark {

class GhostCar : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<GhostCar>& t);
    /// How much of the car shows through (0 invisible, 1 solid).
    static constexpr float kOpacity = 0.38f;

    /// Makes the ghost of a car's look under a new root of the active scene, starting where
    /// the car stands, following the replay's poses. Each of the car's wheels becomes a pivot
    /// of the same name under the ghost's root.
    static GhostCar& spawn(const platform::SceneObject& car,
                           std::shared_ptr<const platform::Replay> best);

    void onAfterFrame() override;
    /// The pose after a number of the attempt's physics steps (between the start pose and
    /// the first kept one before it, the last after the end). Counted in steps rather than
    /// game time: the frame's clock runs up to a step ahead of the car, which moves only in
    /// steps.
    platform::ReplayPose poseAfter(std::size_t steps) const;

  private:
    struct Wheel {
        platform::Ref<platform::SceneObject> pivot;
        platform::Quat rest; // its turn with no steering and no roll
    };
    std::shared_ptr<const platform::Replay> m_best;
    platform::ReplayPose m_start;
    std::array<Wheel, 4> m_wheels;
};

} // namespace carpark
