/*
 * Does coin arithmetic in 64 bits and clamps each result to the 32-bit range before it is stored.
 * A wallet caches no balance: each call reads the preference store afresh, so wallets on one key
 * see each other's changes.
 */
#include "prefs/coins.h"

#include "platform/pref_store.h"

#include <cstdint>
#include <limits>

namespace carpark {

namespace {
constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
constexpr long long kMax = std::numeric_limits<std::int32_t>::max();

int clampToInt(long long v) {
    return static_cast<int>(v < kMin ? kMin : (v > kMax ? kMax : v));
}
} // namespace

int addCoins(int balance, long long delta) {
    // Clamp delta first so the sum itself cannot overflow 64 bits.
    if (delta > kMax - kMin) {
        // The full width of the int range carries any balance to either limit, so a larger delta
        // would give the same result.
        delta = kMax - kMin;
    } else if (delta < kMin - kMax) {
        delta = kMin - kMax;
    }
    return clampToInt(static_cast<long long>(balance) + delta);
}

int Wallet::balance() const {
    return platform::PrefStore::getInt(m_key, m_missing);
}

bool Wallet::canAfford(long long price) const {
    // A negative price would pay the player; spending never adds.
    return price >= 0 && static_cast<long long>(balance()) >= price;
}

int Wallet::credit(long long amount) const {
    const int next = addCoins(balance(), amount);
    platform::PrefStore::setInt(m_key, next);
    return next;
}

bool Wallet::spend(long long price) const {
    if (!canAfford(price)) {
        return false;
    }
    // canAfford has ensured 0 <= price <= balance, so negating price cannot overflow and the
    // result is never below 0.
    platform::PrefStore::setInt(m_key, addCoins(balance(), -price));
    return true;
}

void Wallet::set(long long value) const {
    platform::PrefStore::setInt(m_key, clampToInt(value));
}

} // namespace carpark
