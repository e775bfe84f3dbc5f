#pragma once
// A parsed content value (a scene field, a Settings entry): our own small tree, so that no
// parser type reaches game code.
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value {
  public:
    using Array = std::vector<Value>;
    /// A parsed object holds its members in the order of their keys (byte order), each key once.
    using Object = std::vector<std::pair<std::string, Value>>;

    Value() = default;
    Value(bool b) : m_data(b) {}
    Value(double d) : m_data(d) {}
    Value(int i) : m_data(Whole{static_cast<double>(i)}) {}
    Value(std::string s) : m_data(std::move(s)) {}
    Value(const char* s) : m_data(std::string(s)) {}
    Value(Array a) : m_data(std::move(a)) {}
    Value(Object o) : m_data(std::move(o)) {}
    /// A number that was written as a whole number (no fraction, no exponent).
    static Value integer(double d) {
        Value v;
        v.m_data = Whole{d};
        return v;
    }

    bool isNull() const { return m_data.index() == 0; }
    bool isBool() const { return std::holds_alternative<bool>(m_data); }
    bool isNumber() const { return isInteger() || std::holds_alternative<double>(m_data); }
    /// A number written as a whole number; 3.0 and 3e0 are numbers but not integers.
    bool isInteger() const { return std::holds_alternative<Whole>(m_data); }
    bool isString() const { return std::holds_alternative<std::string>(m_data); }
    bool isArray() const { return std::holds_alternative<Array>(m_data); }
    bool isObject() const { return std::holds_alternative<Object>(m_data); }

    bool asBool() const { return std::get<bool>(m_data); }
    double asNumber() const {
        return isInteger() ? std::get<Whole>(m_data).value : std::get<double>(m_data);
    }
    const std::string& asString() const { return std::get<std::string>(m_data); }
    const Array& asArray() const { return std::get<Array>(m_data); }
    Array& asArray() { return std::get<Array>(m_data); }
    const Object& asObject() const { return std::get<Object>(m_data); }
    Object& asObject() { return std::get<Object>(m_data); }

    /// Member of an object value, or null when absent or not an object.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    /// A short name of the kind held, for error messages ("number", "text" ...).
    const char* kindName() const;

  private:
    // An integer keeps its own kind, not a flag beside the variant: a parsed scene holds many
    // values, and the flag would make each one a fifth bigger.
    struct Whole {
        double value;
    };
    std::variant<std::monostate, bool, double, std::string, Array, Object, Whole> m_data;
};

} // namespace platform
