#include "platform/detail/json_value.h"

namespace platform::detail {

bool parseJson(std::string_view text, nlohmann::json& out, std::string& error) {
    bool tooDeep = false;
    auto limit = [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > kMaxJsonDepth) {
            tooDeep = true;
        }
        return !tooDeep;
    };
    try {
        out = nlohmann::json::parse(text.begin(), text.end(), limit, true, false);
    } catch (const nlohmann::json::exception& e) {
        error = tooDeep ? "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                        : std::string(e.what());
        return false;
    }
    if (tooDeep) {
        error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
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
