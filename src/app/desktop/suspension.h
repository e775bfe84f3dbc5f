#pragma once
// The game stops while its window is in the background: no frames run and sound is paused, and
// it picks up where it was. The game's own sound pause (a pause menu) survives the round trip.
#include <functional>
#include <utility>

namespace carpark::desktop {

class Suspension {
  public:
    /// releaseInput lets go of held keys and touches, so nothing stays stuck down meanwhile.
    explicit Suspension(std::function<void()> releaseInput = {})
        : m_releaseInput(std::move(releaseInput)) {}
    bool suspended() const { return m_suspended; }
    /// Focus lost or minimised; repeated calls change nothing.
    void suspend();
    /// Focus back or restored.
    void resume();

  private:
    std::function<void()> m_releaseInput;
    bool m_suspended = false;
    bool m_audioWasPaused = false;
};

} // namespace carpark::desktop
