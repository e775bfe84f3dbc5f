#pragma once
#include "app/options.h"

#include <ostream>

namespace carpark::app {

/// Loads every scene of the flow's build list (both flows when none is given) and reports each
/// problem once, as "file: /object/path: message". Returns the exit code: 0 when clean.
int runCheck(const Options& options, std::ostream& out);

} // namespace carpark::app
