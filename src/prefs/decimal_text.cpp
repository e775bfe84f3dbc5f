/*
 * Parses with from_chars, which ignores the locale, and rejects text that is empty, overflows or
 * leaves characters over.
 */
#include "prefs/decimal_text.h"

#include <charconv>

namespace carpark {

std::optional<int> parseDecimal(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace carpark
