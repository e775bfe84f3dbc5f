#pragma once
#include "app/options.h"
#include "platform/engine.h"

namespace carpark::app {

/// Runs the engine without a window: the script (if any), then the remaining frames at a fixed
/// frame duration. Returns the process exit code (1 when a script command fails).
int runHeadless(platform::Engine& engine, const Options& options);

} // namespace carpark::app
