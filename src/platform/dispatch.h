#pragma once
// Every engine callback (a start, a step, a button handler, a trigger, a scheduled call) runs
// inside a dispatch scope; what the callback wrote to the preference store commits at its end.

namespace platform {

class DispatchScope {
  public:
    DispatchScope() { ++s_depth; }
    ~DispatchScope() {
        if (--s_depth == 0 && s_dirty) {
            endOfCallback();
        }
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

    /// True while a callback is being dispatched.
    static bool active() { return s_depth > 0; }
    /// Marks that something must be committed when the outermost scope ends.
    static void markDirty() { s_dirty = true; }

  private:
    static void endOfCallback();
    static inline int s_depth = 0;
    static inline bool s_dirty = false;
    friend class PrefStore;
};

} // namespace platform
