#pragma once

namespace carpark {

/// Registers the level object components for scene files.
void registerLevelObjectsComponents();

} // namespace carpark
