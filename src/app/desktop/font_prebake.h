#pragma once
// Bakes the font atlases the first frame's texts will ask for on a worker thread, while the
// window and its GL context are made (most of a start-up), and hands them to Assets after.
// A guess that turns out wrong costs nothing but the worker's time: Assets bakes what it lacks.
#include "app/desktop/font.h"

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace carpark::desktop {

/// A font by name at an em size in whole pixels, as Assets::atlas keys its atlases.
struct AtlasKey {
    std::string font;
    int pixels = 0;
    friend bool operator==(const AtlasKey&, const AtlasKey&) = default;
};

/// The atlases the active texts of the active scene and the kept objects draw their base style
/// with in a window of this size in pixels (no duplicates, in hierarchy order).
std::vector<AtlasKey> atlasesOfActiveTexts(int width, int height);

struct BakedFonts {
    std::vector<std::pair<std::string, std::unique_ptr<Font>>> fonts;
    struct Atlas {
        AtlasKey key;
        std::unique_ptr<FontAtlas> atlas; // refers to one of fonts
    };
    std::vector<Atlas> atlases;
    std::vector<std::string> problems; // broken font files passed over, for the log
};

class GlPreload;

class FontPrebake {
  public:
    /// Starts baking at once, on a thread of its own or, when given, as a job of the GL
    /// preload's worker (during start-up a new thread would wait for the libraries it loads);
    /// fonts are found as Assets::font finds them.
    FontPrebake(std::filesystem::path contentRoot, std::vector<AtlasKey> keys,
                GlPreload* worker = nullptr);
    ~FontPrebake();
    FontPrebake(const FontPrebake&) = delete;
    FontPrebake& operator=(const FontPrebake&) = delete;
    /// Waits for the worker and takes what it baked (once; empty after).
    BakedFonts take();

  private:
    void bake(const std::filesystem::path& root, const std::vector<AtlasKey>& keys);
    BakedFonts m_baked;
    std::thread m_worker;
    std::future<void> m_posted;
};

} // namespace carpark::desktop
