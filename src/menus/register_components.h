#pragma once

namespace carpark {

/// Registers the difficulty flow's splash, main menu and level selection for scene files,
/// and the store-links record.
void registerMenusComponents();

} // namespace carpark
