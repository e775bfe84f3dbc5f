#pragma once
// Conversion of parsed JSON into the engine's Value tree, and a parse with a nesting limit.
#include "platform/value.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace platform::detail {

/// Deepest nesting any content file may use; deeper input is refused with a message.
inline constexpr int kMaxJsonDepth = 128;

/// Parses text; on failure returns false with a message (position included).
bool parseJson(std::string_view text, nlohmann::json& out, std::string& error);
Value toValue(const nlohmann::json& j);

} // namespace platform::detail
