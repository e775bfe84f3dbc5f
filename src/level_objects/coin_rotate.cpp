/*
 * Turns the object by speed times frame time: 90 gives 1.5 degrees in 1/60 s.
 */
#include "level_objects/coin_rotate.h"

#include "platform/time.h"

namespace carpark {

void CoinRotate::describe(platform::TypeBuilder<CoinRotate>& t) {
    t.field("speed", &CoinRotate::speed);
}

void CoinRotate::onFrame() {
    transform().rotate({0, speed * platform::Time::deltaTime(), 0});
}

} // namespace carpark
