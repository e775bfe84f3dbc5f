#include "platform/handle.h"

#include <cassert>
#include <vector>

namespace platform {
namespace {
struct Slot {
    Identity* target = nullptr;
    std::uint32_t generation = 1;
    std::uint32_t nextFree = 0;
};

// Main thread only, like everything in the scene.
struct Table {
    std::vector<Slot> slots = std::vector<Slot>(1); // slot 0 is the null handle
    std::uint32_t freeHead = 0;
};

Table& table() {
    static Table t;
    return t;
}
} // namespace

Identity::Identity() {
    Table& t = table();
    std::uint32_t index;
    if (t.freeHead != 0) {
        index = t.freeHead;
        t.freeHead = t.slots[index].nextFree;
    } else {
        index = static_cast<std::uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    t.slots[index].target = this;
    m_handle = {index, t.slots[index].generation};
}

Identity::~Identity() {
    Table& t = table();
    Slot& s = t.slots[m_handle.index];
    assert(s.target == this && "handle table out of step with its objects");
    s.target = nullptr;
    ++s.generation;
    s.nextFree = t.freeHead;
    t.freeHead = m_handle.index;
}

Identity* detail::resolveHandle(Handle h) {
    if (h.index == 0) {
        return nullptr;
    }
    const Table& t = table();
    if (h.index >= t.slots.size()) {
        return nullptr;
    }
    const Slot& s = t.slots[h.index];
    return s.generation == h.generation ? s.target : nullptr;
}

} // namespace platform
