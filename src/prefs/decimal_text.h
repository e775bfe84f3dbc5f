#pragma once
// Numbers stored as decimal text ("Level", button names).
#include <optional>
#include <string_view>

namespace carpark {

/// The text as a decimal integer; nothing unless the whole text is one (an optional leading
/// minus, digits, no blanks), within 32 bits.
std::optional<int> parseDecimal(std::string_view text);

} // namespace carpark
