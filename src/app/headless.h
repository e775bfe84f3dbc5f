#pragma once
#include "app/options.h"
#include "platform/engine.h"

namespace carpark::app {

/// Runs the script of --script (if any) without drawing. Returns 0, or the process exit code of
/// its failure (2 unreadable or malformed, 1 a command failed).
int runScript(platform::Engine& engine, const Options& options);
/// Runs the engine without a window: the script, then --frames frames at a fixed frame
/// duration. Returns the process exit code.
int runHeadless(platform::Engine& engine, const Options& options);

} // namespace carpark::app
