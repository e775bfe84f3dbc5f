#pragma once
#include "level/level_score.h"
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// On the root object of each level of both flows: what its second and third stars ask.
class LevelStars : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<LevelStars>& t);

    int timeLeft2 = 0, timeLeft3 = 0;           // seconds left at the park
    int maxHits2 = 0, maxHits3 = 0;             // obstacles hit
    float precision2 = 0.0f, precision3 = 0.0f; // 0..1

    StarThresholds thresholds() const {
        return {{timeLeft2, maxHits2, precision2}, {timeLeft3, maxHits3, precision3}};
    }
};

} // namespace carpark
