#include "platform/standard_systems.h"

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/replay_system.h"
#include "platform/time.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace platform {
namespace {
// Tweens run on game time at the end of the frame, after the callbacks that start them.
class TweenSystem : public EngineSystem {
  public:
    void endFrame() override { TextTween::advance(Time::deltaTime()); }
};
} // namespace

void installStandardSystems(Engine& engine) {
    engine.addSystem<InputSystem>();
    // Before physics: it takes the car's input of each step once the step's callbacks have set
    // it and before the world moves (a trigger may end the attempt within the step).
    engine.addSystem<ReplaySystem>();
    engine.addSystem<PhysicsSystem>();
    engine.addSystem<UiSystem>();
    engine.addSystem<AdvertSystem>();
    engine.addSystem<TweenSystem>();
}

} // namespace platform
