#pragma once
// What the drawers load by name, once: fonts and their atlases, 3D textures, UI sprites.
// Needs a current GL context; everything is released with it.
#include "app/desktop/font.h"

#include <epoxy/gl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace carpark::desktop {

struct BakedFonts;

struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    float worldTile = 0;   // see TextureImage
    bool hasAlpha = false; // some texels are see-through (decals)
};

struct GpuAtlas {
    std::unique_ptr<FontAtlas> atlas;
    GLuint id = 0;
};

class Assets {
  public:
    /// The default UI font, used for an empty or unknown font name.
    static constexpr std::string_view kDefaultFont = "DejaVuSans";

    explicit Assets(std::filesystem::path contentRoot);
    ~Assets();
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;

    /// "Resources/fonts/<name>.ttf", else the system DejaVu folder; null (logged once) when
    /// neither has it and the default font is missing too.
    const Font* font(std::string_view name);
    /// The font's atlas at an em size in whole pixels; null when the font is missing.
    const GpuAtlas* atlas(std::string_view fontName, float emPixels);
    /// A 3D texture: "Resources/textures/<name>.png" or a built-in one; null (logged once) when
    /// unknown.
    const GpuTexture* texture(std::string_view name);
    /// A UI sprite: "Resources/sprites/<name>.png" or a built-in one; null (logged once).
    const GpuTexture* sprite(std::string_view name);
    /// The files a font of this name is read from, in the order they are tried: the content's
    /// Resources/fonts, then the system DejaVu folder (only the ones that exist).
    static std::vector<std::filesystem::path> fontFiles(const std::filesystem::path& contentRoot,
                                                        std::string_view name);
    /// Takes fonts and atlases baked elsewhere (FontPrebake) for names and sizes not loaded yet,
    /// and uploads the atlases.
    void adopt(BakedFonts&& baked);
    /// A 1x1 white texture.
    GLuint white() const { return m_white; }

  private:
    void warnOnce(const std::string& key, const std::string& message);
    std::filesystem::path m_root;
    std::map<std::string, std::unique_ptr<Font>, std::less<>> m_fonts; // null entries: missing
    /// Finds (font, size) by a string_view too: a text laid out again builds no key string.
    struct AtlasKeyLess {
        using is_transparent = void;
        template <typename A, typename B> bool operator()(const A& a, const B& b) const {
            std::string_view af = a.first, bf = b.first;
            return af != bf ? af < bf : a.second < b.second;
        }
    };
    std::map<std::pair<std::string, int>, GpuAtlas, AtlasKeyLess> m_atlases;
    std::map<std::string, GpuTexture, std::less<>> m_textures;
    std::map<std::string, GpuTexture, std::less<>> m_sprites;
    std::set<std::string> m_warned;
    GLuint m_white = 0;
};

} // namespace carpark::desktop
