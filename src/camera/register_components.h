#pragma once

namespace carpark {

/// Registers the orbit camera for scene files.
void registerCameraComponents();

} // namespace carpark
