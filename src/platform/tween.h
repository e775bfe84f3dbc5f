#pragma once
// Text tweens: the looping scramble-reveal of a UI text.
#include "platform/ui.h"

#include <string>

namespace platform {

class TextTween {
  public:
    /// Upper-case letters, lower-case letters and digits.
    static constexpr const char* kScrambleChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

    /// Reveals target on text over duration seconds of game time: the revealed part grows
    /// linearly from the left, from nothing to the whole target, and every character not yet
    /// revealed shows a random one of scrambleChars (line breaks stay). Markup tags ("<b>",
    /// "<color=#fff>") in the target are kept whole and count as no characters. The whole
    /// target shows on the frame a pass completes; with loop set the next pass starts from
    /// nothing on the frame after, forever. Replaces any tween already running on that text.
    /// The text is left unchanged until the first advance.
    static void scrambleReveal(Text& text, std::string target, float duration, bool loop,
                               std::string scrambleChars = kScrambleChars);
    /// Stops the tween on text, leaving the text as it is.
    static void kill(Text& text);
    /// Stops every tween (tests, scene-independent).
    static void killAll();
    static bool isRunning(const Text& text);
    /// The target of the tween running on text; empty when none runs.
    static std::string target(const Text& text);
    /// Advances every tween by dt seconds of game time (the engine's frame pass calls this).
    /// Tweens of destroyed texts end; a dt of 0 (time stopped) changes nothing.
    static void advance(float dt);
};

} // namespace platform
