/*
 * Finds object members by key and names the kind a value holds.
 */
#include "platform/value.h"

namespace platform {

const Value* Value::find(std::string_view key) const {
    if (!isObject()) {
        return nullptr;
    }
    // A linear scan needs no key order; with duplicate keys the first wins.
    for (const auto& [k, v] : asObject()) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

Value* Value::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

const char* Value::kindName() const {
    // Cases follow the order of m_data's alternatives; double (2) and Whole (6) both reach
    // default.
    switch (m_data.index()) {
    case 0:
        return "null";
    case 1:
        return "bool";
    case 3:
        return "text";
    case 4:
        return "array";
    case 5:
        return "object";
    default:
        return "number";
    }
}

} // namespace platform
