#pragma once
// Generation-checked handles: weak references to scene objects and components that read
// empty once their target is destroyed.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace platform {

/// Slot index and generation; index 0 is the null handle.
struct Handle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    friend bool operator==(Handle, Handle) = default;
};

/// Anything a handle can point at. Registered on construction, released on destruction.
class Identity {
  public:
    Identity();
    virtual ~Identity();
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;

    /// Scene objects and components come from pools of same-sized blocks that keep their memory
    /// between scene loads: a big scene reuses the previous one's blocks in place instead of
    /// the system allocator's scattered chunks and fresh pages. Main thread only.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    /// False in sanitizer builds: there every block goes to the system allocator, so that a use
    /// after free is still caught.
    static bool pooled();
    /// Over-aligned types bypass the pools.
    static void* operator new(std::size_t size, std::align_val_t align);
    static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept;
    /// This object's handle; stays the same for its whole life.
    Handle handle() const { return m_handle; }

  private:
    Handle m_handle;
};

namespace detail {
/// The live target of a handle, or null when it was destroyed or never set.
Identity* resolveHandle(Handle h);
} // namespace detail

/// A weak reference. Holds no pointer across frames: every access resolves the handle.
template <class T> class Ref {
  public:
    Ref() = default;
    Ref(T* target) : m_handle(target ? static_cast<const Identity*>(target)->handle() : Handle{}) {}
    Ref(T& target) : Ref(&target) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : m_handle(other.handle()) {}

    /// The target, or null once it was destroyed.
    T* get() const { return static_cast<T*>(detail::resolveHandle(m_handle)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    /// True while the reference refers to a live instance.
    explicit operator bool() const { return get() != nullptr; }
    bool isValid() const { return get() != nullptr; }
    /// True when a target was assigned and has since been destroyed.
    bool isDestroyed() const { return m_handle.index != 0 && get() == nullptr; }
    Handle handle() const { return m_handle; }
    void reset() { m_handle = {}; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.m_handle == b.m_handle; }

  private:
    Handle m_handle;
};

} // namespace platform
