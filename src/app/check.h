#pragma once
#include "app/options.h"

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace carpark::app {

/// Loads every scene of the flow's build list (both flows when none is given) and reports each
/// problem once, as "file: /object/path: message": what the loader refuses, empty required
/// fields and values out of range, keys written twice, what the components will fail to find,
/// and the fonts, images and sounds content names (with the media check the front end sets).
/// Returns the exit code: 0 when clean.
int runCheck(const Options& options, std::ostream& out);

/// Loads one named asset of a kind ("font", "sprite", "texture", "sound") as the game would;
/// its problems, or none.
using MediaCheck =
    std::function<std::vector<std::string>(std::string_view kind, const std::string& name)>;
/// Set by the front end that has the loaders.
void setMediaCheck(MediaCheck check);

} // namespace carpark::app
