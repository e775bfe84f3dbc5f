#include "platform/detail/json_value.h"

#include <algorithm>

namespace platform::detail {

namespace {
// The deepest nesting of arrays and objects in text, outside strings; a quick scan, so that the
// parser never sees input deep enough to hurt.
int nestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}
} // namespace

bool parseJson(std::string_view text, nlohmann::json& out, std::string& error) {
    if (nestingDepth(text) > kMaxJsonDepth) {
        error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    try {
        out = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

Value toValue(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        Value::Array a;
        a.reserve(j.size());
        for (const auto& e : j) {
            a.push_back(toValue(e));
        }
        return Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
        Value::Object o;
        o.reserve(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) {
            o.emplace_back(it.key(), toValue(it.value()));
        }
        return Value(std::move(o));
    }
    default: return Value();
    }
}

} // namespace platform::detail
