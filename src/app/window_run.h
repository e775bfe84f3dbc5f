#pragma once
// The end of a run with a window: what the player is told when the game stopped on a scene it
// could not load. The front end's message box comes in as a function, so that the decision can
// be tested without a window or a click.
#include "app/options.h"
#include "platform/engine.h"

#include <functional>
#include <string>

namespace carpark::app {

/// Shows a message the player must close (the desktop's modal error box).
using FailureNotice = std::function<void(const std::string& message)>;

/// The widest line of a notice, in characters.
inline constexpr std::size_t kNoticeWidth = 72;

/// After the window closed: 1 when a scene the game asked for could not be loaded, after the
/// notice named the file and the reason, in lines of at most kNoticeWidth (logged too); no
/// notice for a capture run (--screenshot), which has nobody to close it. 0, and no notice,
/// otherwise.
int endWindowRun(const platform::Engine& engine, const Options& options,
                 const FailureNotice& notice);

} // namespace carpark::app
