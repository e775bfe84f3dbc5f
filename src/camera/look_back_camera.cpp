#include "camera/look_back_camera.h"

#include "platform/time.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"

#include <algorithm>

namespace carpark {

void LookBackCamera::describe(platform::TypeBuilder<LookBackCamera>& t) {
    t.positive("turnSpeed", &LookBackCamera::turnSpeed);
}

void LookBackCamera::onFrame() {
    auto* chase = object().getComponent<platform::ChaseCamera>();
    if (!chase) {
        return;
    }
    // The search walks the scene: keep the car while it is still the live player's.
    platform::CarController* car = m_car.get();
    if (!car || !car->isActiveAndEnabled() || !car->playerControlled) {
        car = platform::CarController::findPlayer();
        m_car = car;
    }
    const bool back = prefs::settings().lookBackCamera && car && car->inReverse();
    const float wanted = back ? 180.0f : 0.0f;
    // Game time: behind the pause panel the view holds where it is.
    const float step = turnSpeed * platform::Time::deltaTime();
    m_swing =
        m_swing < wanted ? std::min(wanted, m_swing + step) : std::max(wanted, m_swing - step);
    chase->yawOffset = m_swing;
}

void LookBackCamera::onDisable() {
    m_swing = 0;
    if (auto* chase = object().getComponent<platform::ChaseCamera>()) {
        chase->yawOffset = 0;
    }
}

} // namespace carpark
