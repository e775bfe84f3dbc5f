#include "platform/handle.h"

#include "platform/invariant.h"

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

// Under a sanitizer every block goes to the system allocator, so that a use after free is
// still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

/// Free lists of blocks in steps of 16 bytes up to kLargest, carved from 64 KiB slabs that are
/// never given back: what one scene needed, the next one finds ready.
class BlockPools {
  public:
    static constexpr std::size_t kStep = 16;
    static constexpr std::size_t kLargest = 1024;
    static constexpr std::size_t kSlabBytes = 64 * 1024;

    static bool serves(std::size_t size) { return kPooled && size <= kLargest; }

    void* take(std::size_t size) {
        Pool& p = m_pools[classOf(size)];
        if (!p.free) {
            refill(p, (classOf(size) + 1) * kStep);
        }
        Block* b = p.free;
        p.free = b->next;
        return b;
    }
    void give(void* ptr, std::size_t size) {
        Pool& p = m_pools[classOf(size)];
        Block* b = static_cast<Block*>(ptr);
        b->next = p.free;
        p.free = b;
    }

  private:
    struct Block {
        Block* next;
    };
    struct Pool {
        Block* free = nullptr;
    };

    static std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kStep; }

    // Blocks are linked in address order, so a scene built from a fresh slab lies in memory in
    // the order it was made.
    static void refill(Pool& p, std::size_t blockBytes) {
        auto* slab = static_cast<unsigned char*>(::operator new(kSlabBytes));
        std::size_t count = kSlabBytes / blockBytes;
        Block* head = p.free;
        for (std::size_t i = count; i-- > 0;) {
            auto* b = reinterpret_cast<Block*>(slab + i * blockBytes);
            b->next = head;
            head = b;
        }
        p.free = head;
    }

    Pool m_pools[kLargest / kStep];
};

BlockPools& pools() {
    // Never destroyed: objects may still be freed during the program's exit.
    static BlockPools* p = new BlockPools();
    return *p;
}
} // namespace

bool Identity::pooled() {
    return kPooled;
}

void* Identity::operator new(std::size_t size) {
    return BlockPools::serves(size) ? pools().take(size) : ::operator new(size);
}

void Identity::operator delete(void* p, std::size_t size) noexcept {
    if (!p) {
        return;
    }
    if (BlockPools::serves(size)) {
        pools().give(p, size);
    } else {
        ::operator delete(p);
    }
}

void* Identity::operator new(std::size_t size, std::align_val_t align) {
    return ::operator new(size, align);
}

void Identity::operator delete(void* p, std::size_t size, std::align_val_t align) noexcept {
    (void)size;
    ::operator delete(p, align);
}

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
    // Otherwise the slot would be freed under another object, and references to that object
    // would read as empty or as a stranger.
    CARPARK_INVARIANT(s.target == this, "the handle table is out of step with its objects");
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
