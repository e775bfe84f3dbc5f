#pragma once
// Wallet arithmetic shared by every purchase and reward.

namespace carpark {

/// balance + delta, held at the 32-bit limits instead of wrapping: a wallet near the top does
/// not turn negative on one more coin, and a charge never wraps to a fortune.
int addCoins(int balance, long long delta);

} // namespace carpark
