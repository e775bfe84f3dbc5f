#pragma once

namespace platform {

/// Game time of the running engine. All values are seconds.
class Time {
  public:
    /// Scaled game time since the engine started.
    static double time();
    /// Scaled duration of the current frame (capped; see maxFrameDuration).
    static float deltaTime();
    /// Unscaled, uncapped duration of the current frame.
    static float unscaledDeltaTime();
    /// The physics step, 0.02 s of game time.
    static float fixedDeltaTime();
    /// 1 is real time, 0 stops game time, steps and waits.
    static float timeScale();
    static void setTimeScale(float scale);
    /// Cap on one frame's unscaled duration, so a stall does not owe a burst of steps.
    static float maxFrameDuration();
    /// Frames begun since the engine started (the running frame included).
    static long frameCount();
};

} // namespace platform
