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
    engine.addSystem<PhysicsSystem>();
    engine.addSystem<UiSystem>();
    engine.addSystem<AdvertSystem>();
    engine.addSystem<TweenSystem>();
    // Last: it reads the car's input after every step and takes a replay's actions after the
    // UI's clicks and the adverts' outcomes, where the player's own came.
    engine.addSystem<ReplaySystem>();
}

} // namespace platform
