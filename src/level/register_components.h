#pragma once

namespace carpark {

/// Registers the level controllers' components for scene files.
void registerLevelComponents();

} // namespace carpark
