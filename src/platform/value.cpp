#include "platform/value.h"

namespace platform {

const Value* Value::find(std::string_view key) const {
    if (!isObject()) {
        return nullptr;
    }
    for (const auto& [k, v] : asObject()) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

const char* Value::kindName() const {
    switch (m_data.index()) {
    case 0: return "null";
    case 1: return "bool";
    case 2: return "number";
    case 3: return "text";
    case 4: return "array";
    default: return "object";
    }
}

} // namespace platform
