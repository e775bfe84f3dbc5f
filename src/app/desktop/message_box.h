#pragma once
// A message the player must see even when the game cannot draw its own screens.
#include <string>

namespace carpark::desktop {

/// Shows a modal error box and waits for the player to close it.
void showErrorBox(const std::string& title, const std::string& message);

} // namespace carpark::desktop
