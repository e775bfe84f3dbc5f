#pragma once
// Timed sequences: C++20 coroutines that wait in game time. A sequence belongs to the component
// that started it and stops with it; see docs/frame_order.md for when they resume.
#include <coroutine>
#include <functional>
#include <memory>

namespace platform {

class AsyncLoad;

class Sequence {
  public:
    enum class Wait { None, Seconds, NextFrame, Condition, Load };

    struct promise_type {
        Wait wait = Wait::None;
        double wakeTime = 0;              // game time, for Wait::Seconds
        long frame = 0;                   // frame of the suspension, for Wait::NextFrame
        std::function<bool()> condition;  // for Wait::Condition
        std::shared_ptr<const void> load; // the load's shared state, for Wait::Load
        bool (*loadDone)(const void*) = nullptr;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : m_handle(h) {}
    Sequence(Sequence&& o) noexcept : m_handle(o.m_handle) { o.m_handle = {}; }
    Sequence& operator=(Sequence&& o) noexcept;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence();

    bool isDone() const { return !m_handle || m_handle.done(); }
    /// True when a suspended sequence's wait is over and it may resume.
    static bool isReady(Handle h, double gameTime);
    /// Runs the sequence to its next wait.
    void resume();
    Handle release() {
        Handle h = m_handle;
        m_handle = {};
        return h;
    }

  private:
    Handle m_handle;
};

/// Awaitable: waits this many seconds of scaled game time.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

/// Awaitable: waits until the next frame's sequence pass.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// Awaitable: waits until the condition holds, tested once a frame.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Sequence::Handle h) {
        h.promise().wait = Sequence::Wait::Condition;
        h.promise().condition = condition;
    }
    void await_resume() const noexcept {}
};

/// Awaitable: waits until an asynchronous scene load is done.
struct WaitLoad {
    const AsyncLoad& load;
    bool await_ready() const;
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

} // namespace platform
