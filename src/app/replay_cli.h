#pragma once
#include "app/options.h"

#include <ostream>

namespace carpark::app {

/// `carpark replay FILE`: plays a saved replay headless on a private store and prints how it
/// ended (completed or failed, its time, the final state hash) and whether that is what was
/// recorded. Returns 0 when it played as recorded, 1 when it played to another end, 2 when the
/// file is refused (unreadable, damaged, altered, or of another game or content version).
int runReplay(const Options& options, std::ostream& out, std::ostream& err);

} // namespace carpark::app
