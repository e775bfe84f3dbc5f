#pragma once
// Parsing JSON text, straight into the engine's Value tree or into a parser document, with a
// nesting limit.
#include "platform/value.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

/// Deepest nesting any content file may use; deeper input is refused with a message.
inline constexpr int kMaxJsonDepth = 128;

/// A key written twice in one object: the object's JSON pointer ("/objects/3") and the key.
struct RepeatedKey {
    std::string at;
    std::string key;
};

/// Parses text into a Value, with no parser document in between. Objects come out as the
/// document would hold them: members in key order, a repeated key keeping its last value (each
/// added to repeated when given). On failure returns false with the message parseJson gives
/// (position included).
bool parseValue(std::string_view text, Value& out, std::string& error,
                std::vector<RepeatedKey>* repeated = nullptr);

/// Parses text into a document; on failure returns false with a message (position included).
bool parseJson(std::string_view text, nlohmann::json& out, std::string& error);

} // namespace platform::detail
