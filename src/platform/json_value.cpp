#include "platform/detail/json_value.h"

#include <algorithm>
#include <iterator>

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

bool tooDeep(std::string_view text, std::string& error) {
    if (nestingDepth(text) > kMaxJsonDepth) {
        error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return true;
    }
    return false;
}

/// Parser events into Values. The members of every open array or object wait on one shared
/// stack and move into a container of exactly their count when it closes, so each array and
/// object costs one allocation and no document is built and freed beside the result.
class ValueBuilder {
  public:
    using json = nlohmann::json;

    ValueBuilder(std::string& error, std::vector<RepeatedKey>* repeated)
        : m_error(error), m_repeated(repeated) {}

    bool null() { return add(Value()); }
    bool boolean(bool b) { return add(Value(b)); }
    bool number_integer(json::number_integer_t n) {
        return add(Value::integer(static_cast<double>(n)));
    }
    bool number_unsigned(json::number_unsigned_t n) {
        return add(Value::integer(static_cast<double>(n)));
    }
    bool number_float(json::number_float_t d, const json::string_t&) { return add(Value(d)); }
    bool string(json::string_t& s) { return add(Value(std::move(s))); }
    bool binary(json::binary_t&) { return add(Value()); } // not produced by JSON text
    bool start_object(std::size_t) { return open(true); }
    bool key(json::string_t& k) {
        m_keys.push_back(std::move(k));
        return true;
    }
    bool end_object() {
        Open o = m_open.back();
        m_open.pop_back();
        Value::Object members;
        members.reserve(m_values.size() - o.firstValue);
        for (std::size_t i = o.firstValue, k = o.firstKey; i < m_values.size(); ++i, ++k) {
            members.emplace_back(std::move(m_keys[k]), std::move(m_values[i]));
        }
        m_values.resize(o.firstValue);
        m_keys.resize(o.firstKey);
        inKeyOrder(members, o.pointer);
        return add(Value(std::move(members)));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() {
        Open o = m_open.back();
        m_open.pop_back();
        auto first = m_values.begin() + static_cast<std::ptrdiff_t>(o.firstValue);
        Value::Array items(std::make_move_iterator(first), std::make_move_iterator(m_values.end()));
        m_values.resize(o.firstValue);
        return add(Value(std::move(items)));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        m_error = e.what();
        return false;
    }

    Value take() { return m_values.empty() ? Value() : std::move(m_values.back()); }

  private:
    struct Open {
        std::size_t firstValue;
        std::size_t firstKey;
        bool isObject;
        std::string pointer; // where it is, only kept when repeated keys are reported
    };

    bool add(Value v) {
        m_values.push_back(std::move(v));
        return true;
    }
    bool open(bool isObject) {
        std::string pointer;
        if (m_repeated && !m_open.empty()) {
            const Open& parent = m_open.back();
            pointer = parent.pointer + "/" +
                      (parent.isObject ? m_keys.back()
                                       : std::to_string(m_values.size() - parent.firstValue));
        }
        m_open.push_back({m_values.size(), m_keys.size(), isObject, std::move(pointer)});
        return true;
    }

    /// Sorts members by key, stable, and keeps the last of each repeated key: the document
    /// form this replaces did the same, and content relies on its order (fields are set, and
    /// the first unknown key reported, in key order).
    void inKeyOrder(Value::Object& members, const std::string& pointer) {
        auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (members.size() <= 16) {
            for (std::size_t i = 1; i < members.size(); ++i) {
                for (std::size_t j = i; j > 0 && byKey(members[j], members[j - 1]); --j) {
                    std::swap(members[j], members[j - 1]);
                }
            }
        } else {
            std::stable_sort(members.begin(), members.end(), byKey);
        }
        std::size_t w = 0;
        bool repeating = false; // inside a run of one key
        for (std::size_t r = 0; r < members.size(); ++r) {
            if (r + 1 < members.size() && members[r + 1].first == members[r].first) {
                if (m_repeated && !repeating) {
                    m_repeated->push_back({pointer, members[r].first});
                }
                repeating = true;
                continue; // a later one of the same key follows
            }
            repeating = false;
            if (w != r) {
                members[w] = std::move(members[r]);
            }
            ++w;
        }
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(w), members.end());
    }

    std::string& m_error;
    std::vector<RepeatedKey>* m_repeated;
    std::vector<Value> m_values;
    std::vector<std::string> m_keys;
    std::vector<Open> m_open;
};
} // namespace

bool parseValue(std::string_view text, Value& out, std::string& error,
                std::vector<RepeatedKey>* repeated) {
    if (tooDeep(text, error)) {
        return false;
    }
    ValueBuilder builder(error, repeated);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) {
        return false;
    }
    out = builder.take();
    return true;
}

bool parseJson(std::string_view text, nlohmann::json& out, std::string& error) {
    if (tooDeep(text, error)) {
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

} // namespace platform::detail
