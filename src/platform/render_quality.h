#pragma once
// How the world is drawn: edge smoothing, shadows and the resolution of the 3D view. A value the
// front end reads every frame, so a settings page can switch it while the game runs.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class AntiAliasing : std::uint8_t {
    Off,
    /// A post-process edge filter over the finished 3D view: cheap on software renderers.
    Fxaa,
    /// Four samples a pixel: what graphics hardware does for next to nothing.
    Msaa4,
};

struct RenderQuality {
    AntiAliasing antiAliasing = AntiAliasing::Msaa4;
    /// Shadow map side in texels; 0 draws no shadows.
    int shadowMapSize = 2048;
    /// Four filtered shadow taps a pixel (soft edges) instead of one.
    bool softShadows = true;
    /// The 3D view's resolution as a fraction of the window's (0.25 to 1); the UI is always
    /// drawn at the window's own.
    float renderScale = 1;

    /// What suits the renderer: hardware gets multisampling and soft shadows, a software
    /// renderer (which pays for every sample on its CPU) the edge filter, one shadow tap and a
    /// smaller shadow map.
    static RenderQuality defaults(bool softwareRenderer);
    /// Reads "key=value,..." over `base`: aa=off|fxaa|msaa, shadows=off|SIZE (64 to 8192),
    /// shadow-taps=1|4, scale=F (0.25 to 1). False with a message
    /// naming the bad part; `out` is then unchanged.
    static bool parse(std::string_view text, const RenderQuality& base, RenderQuality& out,
                      std::string& error);
    /// The same keys, as parse reads them.
    std::string describe() const;
    friend bool operator==(const RenderQuality&, const RenderQuality&) = default;
};

/// The quality in force, or null until the front end or a setting chose one.
const RenderQuality* renderQuality();
/// Chooses the quality; the next frame drawn uses it.
void setRenderQuality(const RenderQuality& quality);
/// Back to no choice (the front end then picks its renderer's defaults).
void clearRenderQuality();

} // namespace platform
