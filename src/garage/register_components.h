#pragma once

namespace carpark {

/// Registers the store, paint, rim and wheel components for scene files.
void registerGarageComponents();

} // namespace carpark
