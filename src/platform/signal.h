#pragma once
// Signals and scoped connections: a listener added from code stays until its connection goes,
// so a component that wires listeners in code cannot leave one behind that calls into it after
// it is destroyed.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

/// A listener registration; the listener is removed when the connection is destroyed or reset.
/// Outliving the signal is fine: the release then does nothing.
class Connection {
  public:
    Connection() = default;
    explicit Connection(std::function<void()> release) : m_release(std::move(release)) {}
    Connection(Connection&& other) noexcept : m_release(std::exchange(other.m_release, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            reset();
            m_release = std::exchange(other.m_release, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { reset(); }
    /// Removes the listener now.
    void reset() {
        if (m_release) {
            std::exchange(m_release, nullptr)();
        }
    }
    bool isConnected() const { return static_cast<bool>(m_release); }

  private:
    std::function<void()> m_release;
};

/// A list of listeners, called in the order connected. Listeners may connect or disconnect
/// others, or emit the same signal again, while it is being emitted: one connected during an
/// emit is first called by the next emit, one disconnected is not called again.
template <class... Args> class Signal {
  public:
    using Listener = std::function<void(const Args&...)>;
    Signal() : m_state(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    /// Adds a listener; it stays until the returned connection goes. An empty listener is not
    /// added, and its connection is empty.
    [[nodiscard]] Connection connect(Listener listener) {
        if (!listener) {
            return {};
        }
        int id = ++m_state->nextId;
        m_state->listeners.push_back({id, std::move(listener)});
        std::weak_ptr<State> weak = m_state;
        return Connection([weak, id] {
            if (auto s = weak.lock()) {
                for (auto& l : s->listeners) {
                    if (l.id == id) {
                        l.id = 0;
                        l.fn = nullptr;
                    }
                }
                s->compact();
            }
        });
    }
    /// Removes every listener; their connections then release nothing.
    void disconnectAll() {
        for (auto& l : m_state->listeners) {
            l.id = 0;
            l.fn = nullptr;
        }
        m_state->compact();
    }
    /// Calls every connected listener. Safe if a listener destroys the owner of the signal.
    void emit(const Args&... args) const { emitOn(m_state, args...); }
    /// A callable that emits later and keeps the list alive meanwhile, for an owner that may be
    /// destroyed before it gets to emit (a button whose scene binding unloads its scene).
    [[nodiscard]] auto emitter() const {
        return [state = m_state](const Args&... args) { emitOn(state, args...); };
    }
    std::size_t listenerCount() const {
        std::size_t n = 0;
        for (auto& l : m_state->listeners) {
            n += l.id != 0 ? 1 : 0;
        }
        return n;
    }

  private:
    struct Entry {
        int id;
        Listener fn;
    };
    struct State {
        int nextId = 0;
        int emitting = 0; // nested emits in progress; entries move only when none is
        std::vector<Entry> listeners;
        void compact() {
            if (emitting == 0) {
                std::erase_if(listeners, [](const Entry& e) { return e.id == 0; });
            }
        }
    };
    static void emitOn(const std::shared_ptr<State>& state, const Args&... args) {
        ++state->emitting;
        const std::size_t n = state->listeners.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (state->listeners[i].id != 0) {
                auto fn = state->listeners[i].fn; // a listener may disconnect itself
                fn(args...);
            }
        }
        --state->emitting;
        state->compact();
    }

    std::shared_ptr<State> m_state;
};

} // namespace platform
