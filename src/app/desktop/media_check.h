#pragma once
// The content check's look at the files behind the fonts, sprites, textures and sounds content
// names: each is found as the game finds it and loaded with the game's own loaders.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace carpark::desktop {

/// The problems of one named asset of a kind ("font", "sprite", "texture", "sound") under a
/// content folder; empty when the game can load it.
std::vector<std::string> checkMedia(const std::filesystem::path& contentRoot, std::string_view kind,
                                    const std::string& name);

} // namespace carpark::desktop
