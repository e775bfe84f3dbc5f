#pragma once
#include "platform/physics.h"

namespace carpark {

/// The difficulty flow's player car sits on physics layer 8; gates, coins, the bay and message
/// triggers recognise it by the entering collider's own object.
inline constexpr int kPlayerCarLayer = 8;

inline bool isPlayerCar(const platform::Collider& other) {
    return other.object().layer() == kPlayerCarLayer;
}

} // namespace carpark
