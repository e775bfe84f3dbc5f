#pragma once
#include <string>

namespace carpark {

/// The level countdown as shown: "0", the whole minutes, then ":0" and the seconds below 10,
/// else ":" and the seconds (89 shows as 01:29, 600 as 010:00). Negative input shows 00:00.
std::string countdownText(int remainingSeconds);

} // namespace carpark
