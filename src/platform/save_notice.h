#pragma once
// The message a player gets when progress cannot be saved. It stays on the screen until they
// dismiss it with a click or tap, Enter, Esc or a controller's A or B, and while it shows no press
// or key reaches the game under it, so the failure cannot be missed or clicked past by accident.
#include <string>
#include <string_view>

namespace platform {

class SaveNotice {
  public:
    /// Puts text on the screen until dismissed; a newer text replaces the one showing.
    static void show(std::string_view text);
    static bool showing();
    /// The text showing (empty when none).
    static const std::string& text();
    static void dismiss();
    /// Lays the notice out in this frame's GUI pass and takes a release of a pointer, Enter, Esc,
    /// A or B as its dismissal; true while it shows or was closed in this frame (the UI system
    /// then keeps presses and keys from the game). keyFocus: the keyboard or a controller has
    /// the focus of the page under it, which the notice then shows with the focus ring.
    static bool dispatchUi(bool keyFocus);
};

} // namespace platform
