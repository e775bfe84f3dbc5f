#pragma once
// Generation-checked handles: weak references to scene objects and components that read
// empty once their target is destroyed.
#include <cstdint>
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
