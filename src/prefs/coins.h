#pragma once
// Wallet arithmetic and the wallet itself, shared by every purchase and reward of both flows.
#include "prefs/preference_keys.h"

#include <string_view>

namespace carpark {

/// balance + delta, held at the 32-bit limits instead of wrapping: a wallet near the top does
/// not turn negative on one more coin, and a charge never wraps to a fortune.
int addCoins(int balance, long long delta);

/// A coin balance kept under one preference key, written at the moment of each change. The key
/// and what a missing key reads as are parameters because the readers differ: "TotalCoins"
/// reads 0, "Coins" 50 in most career readers and 0 in others.
class Wallet {
  public:
    constexpr Wallet(std::string_view key, int whenMissing) : m_key(key), m_missing(whenMissing) {}

    int balance() const;
    /// Compared in 64 bits, so no price wraps the comparison; never for a negative price.
    bool canAfford(long long price) const;
    /// Adds amount, held at the 32-bit limits; returns the new balance.
    int credit(long long amount) const;
    /// Takes price only when the balance covers it (an equal balance leaves 0). False, and
    /// nothing written, otherwise or for a negative price.
    bool spend(long long price) const;
    /// Stores a computed balance, held at the 32-bit limits.
    void set(long long value) const;

    std::string_view key() const { return m_key; }

  private:
    std::string_view m_key;
    int m_missing;
};

/// The difficulty flow's wallet.
inline constexpr Wallet kTotalCoins{preference_keys::TotalCoins, 0};
/// The career flow's wallet as most of its readers see it (a few read a missing key as 0 and
/// make their own Wallet for it).
inline constexpr Wallet kCareerCoins{preference_keys::Coins, 50};

} // namespace carpark
