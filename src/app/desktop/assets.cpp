/*
 * Finds fonts, textures and sprites by name, loads them on first use and keeps them until the
 * object is destroyed. Failures are kept as well, so a missing name costs one search and not one
 * per request. Fonts fall back to the default font, images to built-in ones and then to a null
 * pointer. Atlases are made from a font and a pixel size, either here on demand or beforehand and
 * handed in through adopt. Construction, destruction and uploads use OpenGL, so its context has to
 * be current.
 */
#include "app/desktop/assets.h"

#include "app/desktop/font_prebake.h"
#include "app/desktop/gl_util.h"
#include "app/desktop/textures.h"
#include "platform/log.h"

#include <cmath>

namespace carpark::desktop {

namespace {
const std::filesystem::path kSystemFonts = "/usr/share/fonts/truetype/dejavu";

/// Content names are plain names; anything that could walk out of the folder is refused.
bool isPlainName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}
} // namespace

Assets::Assets(std::filesystem::path contentRoot) : m_root(std::move(contentRoot)) {
    ImageRgba px;
    px.width = px.height = 1;
    px.pixels = {255, 255, 255, 255};
    m_white = uploadTexture(px, TextureWrap::Repeat);
}

// Needs the graphics context the uploads were made in, as glDeleteTextures works on the current
// one. Entries with id 0 are failed lookups, and OpenGL ignores a zero there.
Assets::~Assets() {
    for (auto& [key, a] : m_atlases) {
        glDeleteTextures(1, &a.id);
    }
    for (auto* map : {&m_textures, &m_sprites}) {
        for (auto& [key, t] : *map) {
            glDeleteTextures(1, &t.id);
        }
    }
    glDeleteTextures(1, &m_white);
}

void Assets::warnOnce(const std::string& key, const std::string& message) {
    if (m_warned.insert(key).second) {
        platform::Log::warning(message);
    }
}

const Font* Assets::font(std::string_view name) {
    if (name.empty()) {
        name = kDefaultFont;
    }
    // A cached null is a font that failed before. The default font's own failure returns null
    // here, which is what ends the recursion.
    if (auto it = m_fonts.find(name); it != m_fonts.end()) {
        return it->second ? it->second.get()
                          : (name == kDefaultFont ? nullptr : font(kDefaultFont));
    }
    std::unique_ptr<Font> loaded;
    if (isPlainName(name)) {
        std::vector<std::string> problems;
        loaded = Font::loadFirst(fontFiles(m_root, name), problems);
        for (const std::string& p : problems) {
            platform::Log::error("font \"" + std::string(name) + "\": " + p +
                                 (loaded ? "; another copy stands in" : ""));
        }
        if (!loaded) {
            platform::Log::error("font \"" + std::string(name) + "\": no usable file in " +
                                 (m_root / "Resources" / "fonts").string() + " or " +
                                 kSystemFonts.string() +
                                 (name == kDefaultFont ? "" : "; the default font stands in"));
        }
    } else {
        platform::Log::error("font \"" + std::string(name) + "\": not a plain font name");
    }
    // Read before the move empties loaded. A null is stored too, so the next request skips the
    // disk and goes straight to the default font.
    const Font* result = loaded.get();
    m_fonts.emplace(std::string(name), std::move(loaded));
    if (!result && name != kDefaultFont) {
        return font(kDefaultFont);
    }
    return result;
}

std::vector<std::filesystem::path> Assets::fontFiles(const std::filesystem::path& contentRoot,
                                                     std::string_view name) {
    std::vector<std::filesystem::path> files;
    if (!isPlainName(name)) {
        return files;
    }
    std::string file = std::string(name) + ".ttf";
    std::error_code ec;
    // The content's own folder comes first, so its copy of a font is tried before the system's.
    for (const auto& dir : {contentRoot / "Resources" / "fonts", kSystemFonts}) {
        if (std::filesystem::exists(dir / file, ec)) {
            files.push_back(dir / file);
        }
    }
    return files;
}

void Assets::adopt(BakedFonts&& baked) {
    for (const std::string& p : baked.problems) {
        platform::Log::error(p);
    }
    std::set<std::string, std::less<>> adopted;
    for (auto& [name, font] : baked.fonts) {
        // A font already loaded stays, since atlases made earlier may refer to it.
        if (font && !m_fonts.contains(name)) {
            m_fonts.emplace(name, std::move(font));
            adopted.insert(name);
        }
    }
    for (auto& a : baked.atlases) {
        std::pair<std::string, int> key{a.key.font, a.key.pixels};
        // An atlas refers to its font: it is kept only with the font it was baked from.
        if (!a.atlas || !adopted.contains(a.key.font) || m_atlases.contains(key)) {
            continue;
        }
        GpuAtlas gpu;
        gpu.atlas = std::move(a.atlas);
        // The upload reads through gpu.atlas because a.atlas is empty after the move.
        gpu.id =
            uploadCoverage(gpu.atlas->coverage().data(), gpu.atlas->width(), gpu.atlas->height());
        m_atlases.emplace(std::move(key), std::move(gpu));
    }
}

const GpuAtlas* Assets::atlas(std::string_view fontName, float emPixels) {
    const Font* f = font(fontName);
    if (!f) {
        return nullptr;
    }
    // Sizes share an atlas per whole pixel: 17.6 and 18.2 both use 18, and 0.3 is raised to 1. The
    // key keeps the name asked for, so a missing font gets an atlas of its own, made from the
    // default font.
    int px = std::max(1, static_cast<int>(std::lround(emPixels)));
    std::pair<std::string_view, int> key{fontName.empty() ? kDefaultFont : fontName, px};
    auto it = m_atlases.find(key);
    if (it == m_atlases.end()) {
        GpuAtlas a;
        a.atlas = std::make_unique<FontAtlas>(*f, static_cast<float>(px));
        a.id = uploadCoverage(a.atlas->coverage().data(), a.atlas->width(), a.atlas->height());
        it = m_atlases.emplace(std::pair{std::string(key.first), px}, std::move(a)).first;
    }
    return &it->second;
}

const GpuTexture* Assets::texture(std::string_view name) {
    if (auto it = m_textures.find(name); it != m_textures.end()) {
        return it->second.id ? &it->second : nullptr;
    }
    GpuTexture gpu;
    TextureImage t;
    std::string error;
    auto file = m_root / "Resources" / "textures" / (std::string(name) + ".png");
    bool ok = false;
    if (isPlainName(name) && std::filesystem::exists(file)) {
        ok = loadImage(file, t.image, error);
        // Files run top to bottom; texture v runs upwards.
        flipRows(t.image);
        if (!ok) {
            warnOnce("tex:" + std::string(name), "texture " + error);
        }
    }
    // Also tried after a file that exists but cannot be loaded.
    if (!ok) {
        ok = builtinTexture(name, font("DejaVuSans-Bold"), t);
    }
    if (ok) {
        gpu.id = uploadTexture(t.image, TextureWrap::Repeat);
        gpu.width = t.image.width;
        gpu.height = t.image.height;
        gpu.worldTile = t.worldTile;
        // Every fourth byte from index 3 is an alpha value. 250 and above still count as opaque,
        // so one pixel of 249 is enough to set hasAlpha.
        for (std::size_t i = 3; i < t.image.pixels.size(); i += 4) {
            if (t.image.pixels[i] < 250) {
                gpu.hasAlpha = true;
                break;
            }
        }
    } else {
        warnOnce("tex:" + std::string(name),
                 "texture \"" + std::string(name) +
                     "\" is neither in Resources/textures nor built in; drawn plain");
    }
    // Stored even when id is 0; the lookup at the top then returns null without searching again.
    auto& slot = m_textures[std::string(name)] = gpu;
    return slot.id ? &slot : nullptr;
}

// Works like texture, with three differences: the image is not flipped, its edges are clamped
// instead of repeated, and no alpha or tile size is recorded.
const GpuTexture* Assets::sprite(std::string_view name) {
    if (auto it = m_sprites.find(name); it != m_sprites.end()) {
        return it->second.id ? &it->second : nullptr;
    }
    GpuTexture gpu;
    ImageRgba img;
    std::string error;
    auto file = m_root / "Resources" / "sprites" / (std::string(name) + ".png");
    bool ok = false;
    if (isPlainName(name) && std::filesystem::exists(file)) {
        ok = loadImage(file, img, error);
        if (!ok) {
            warnOnce("sprite:" + std::string(name), "sprite " + error);
        }
    }
    if (!ok) {
        ok = builtinSprite(name, img);
    }
    if (ok) {
        gpu.id = uploadTexture(img, TextureWrap::Clamp);
        gpu.width = img.width;
        gpu.height = img.height;
    } else {
        warnOnce("sprite:" + std::string(name),
                 "sprite \"" + std::string(name) +
                     "\" is neither in Resources/sprites nor built in; drawn plain");
    }
    auto& slot = m_sprites[std::string(name)] = gpu;
    return slot.id ? &slot : nullptr;
}

} // namespace carpark::desktop
