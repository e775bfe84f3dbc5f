#include "prefs/coins.h"

#include <cstdint>
#include <limits>

namespace carpark {

int addCoins(int balance, long long delta) {
    constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
    constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
    // Clamp delta first so the sum itself cannot overflow 64 bits.
    if (delta > kMax - kMin) {
        delta = kMax - kMin;
    } else if (delta < kMin - kMax) {
        delta = kMin - kMax;
    }
    long long sum = static_cast<long long>(balance) + delta;
    if (sum > kMax) {
        return static_cast<int>(kMax);
    }
    if (sum < kMin) {
        return static_cast<int>(kMin);
    }
    return static_cast<int>(sum);
}

} // namespace carpark
