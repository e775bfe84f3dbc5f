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
/// 1, with the reason logged, when a scene the running game asked for could not be loaded;
/// 0 otherwise.
int loadFailureCode(const platform::Engine& engine);

} // namespace carpark::app
