/*
 * Runs coroutines that wait on game time, frames, conditions or loads. An awaitable's
 * await_suspend writes what it waits for into the promise; isReady later reads that record to tell
 * whether the wait is over, and resume runs the coroutine on to its next wait. A Sequence destroys
 * the coroutine it holds, unless release gave the handle away first.
 */
#include "platform/sequence.h"

#include "platform/detail/engine_impl.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace platform {

void Sequence::promise_type::unhandled_exception() {
    // Nothing may throw out of a callback; a throwing sequence ends here.
    Log::error("a timed sequence threw and was stopped");
}

Sequence& Sequence::operator=(Sequence&& o) noexcept {
    if (this != &o) {
        // The coroutine held so far is destroyed first; overwriting its handle would leak it.
        if (m_handle) {
            m_handle.destroy();
        }
        m_handle = o.m_handle;
        o.m_handle = {};
    }
    return *this;
}

Sequence::~Sequence() {
    if (m_handle) {
        m_handle.destroy();
    }
}

bool Sequence::isReady(Handle h, double gameTime) {
    if (!h || h.done()) {
        return false;
    }
    const promise_type& p = h.promise();
    switch (p.wait) {
    case Wait::None:
        return true;
    case Wait::Seconds:
        // The slack absorbs rounding: a wakeTime of 3.0 counts as reached at 2.9999999995.
        return gameTime + 1e-9 >= p.wakeTime;
    case Wait::NextFrame:
        // Suspended in frame 7, it is ready from frame 8 on, however often frame 7 asks.
        return Time::frameCount() > p.frame;
    case Wait::Condition:
        return !p.condition || p.condition();
    case Wait::Load:
        return !p.load || p.loadDone(p.load.get());
    }
    return true;
}

void Sequence::resume() {
    if (m_handle && !m_handle.done()) {
        m_handle.resume();
    }
}

void WaitSeconds::await_suspend(Sequence::Handle h) const {
    h.promise().wait = Sequence::Wait::Seconds;
    h.promise().wakeTime = Time::time() + seconds;
}

void NextFrame::await_suspend(Sequence::Handle h) const noexcept {
    h.promise().wait = Sequence::Wait::NextFrame;
    h.promise().frame = Time::frameCount();
}

bool WaitLoad::await_ready() const {
    return load.isDone();
}

void WaitLoad::await_suspend(Sequence::Handle h) const {
    h.promise().wait = Sequence::Wait::Load;
    h.promise().load = load.state();
    h.promise().loadDone = [](const void* s) {
        return static_cast<const AsyncLoad::State*>(s)->done;
    };
}

} // namespace platform
