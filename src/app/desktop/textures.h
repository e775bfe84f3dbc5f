#pragma once
// Built-in textures and sprites, drawn procedurally so the game needs no image files.
// Content may still ship its own: a PNG under Resources/textures/ or Resources/sprites/ of the
// same name wins over the built-in one.
#include "app/desktop/image_io.h"

#include <string>
#include <string_view>
#include <vector>

namespace carpark::desktop {

class Font;

struct TextureImage {
    ImageRgba image;
    /// Metres per repeat for ground-like textures laid out in world space; 0 uses mesh UVs.
    float worldTile = 0;
};

/// Names of the built-in 3D textures ("asphalt", "grass", "concrete", "stripes", "kerb",
/// "checker", "bay", "lines", "arrow").
const std::vector<std::string>& builtinTextureNames();
/// A built-in texture; false for an unknown name. boldFont draws the "P" of the bay (may be null).
bool builtinTexture(std::string_view name, const Font* boldFont, TextureImage& out);

/// Names of the built-in sprites ("circle", "ring", "rounded", "arrow", "coin", "star", "lock",
/// "wheel", "check").
const std::vector<std::string>& builtinSpriteNames();
bool builtinSprite(std::string_view name, ImageRgba& out);

} // namespace carpark::desktop
