#pragma once

namespace carpark {

/// Registers the configuration record "Settings" for loading by name.
void registerPrefsComponents();

} // namespace carpark
