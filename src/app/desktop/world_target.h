#pragma once
// Where the 3D view is drawn before it reaches the window: straight into it, into a multisampled
// buffer that is resolved, or into a texture that an edge filter (FXAA) or a plain scaled copy
// puts on screen. The UI is drawn afterwards, into the window itself at its full resolution, so
// it never pays for the world's smoothing. Buffers are made when a frame first needs them.
#include "platform/render_quality.h"

#include <epoxy/gl.h>

#include <string>

namespace carpark::desktop {

/// An off-screen multisampled colour and depth buffer. Asking the window itself for a
/// multisampled visual costs software renderers most of their start-up.
class MultisampleTarget {
  public:
    explicit MultisampleTarget(int samples) : m_samples(samples) {}
    ~MultisampleTarget();
    MultisampleTarget(const MultisampleTarget&) = delete;
    MultisampleTarget& operator=(const MultisampleTarget&) = delete;

    /// Binds the target for drawing at this size in pixels, (re)making it when the size changed.
    /// False, with nothing bound, when the driver cannot make it; it is then not tried again.
    bool begin(int width, int height);
    /// Resolves what was drawn into framebuffer `into` (of the same size) and leaves that bound.
    void end(GLuint into);

  private:
    void release();
    int m_samples;
    GLuint m_fbo = 0, m_color = 0, m_depth = 0;
    int m_width = 0, m_height = 0;
    bool m_failed = false;
};

class WorldTarget {
  public:
    WorldTarget() = default;
    ~WorldTarget();
    WorldTarget(const WorldTarget&) = delete;
    WorldTarget& operator=(const WorldTarget&) = delete;

    /// Binds where this frame's world is drawn for a window of this size in pixels and gives
    /// that target's size (smaller than the window's at a render scale below 1).
    void begin(const platform::RenderQuality& quality, int windowWidth, int windowHeight,
               int& width, int& height);
    /// Puts the world on the window's framebuffer and leaves that bound, its viewport whole.
    void end();
    /// The smoothing the last frame really got (a driver may refuse multisampling, a filter
    /// program may not build).
    platform::AntiAliasing applied() const { return m_applied; }

  private:
    bool ensureTexture(int width, int height);
    bool ensurePrograms();
    void releaseTexture();
    MultisampleTarget m_msaa{4};
    GLuint m_fbo = 0, m_color = 0, m_depth = 0;
    int m_texWidth = 0, m_texHeight = 0;
    bool m_textureFailed = false;
    GLuint m_fxaa = 0, m_copy = 0, m_vao = 0;
    GLint m_fxaaTexel = -1, m_fxaaSource = -1, m_copySource = -1;
    bool m_programsFailed = false;
    // This frame's plan.
    bool m_multisampled = false, m_viaTexture = false, m_filter = false;
    int m_width = 0, m_height = 0, m_windowWidth = 0, m_windowHeight = 0;
    platform::AntiAliasing m_applied = platform::AntiAliasing::Off;
};

} // namespace carpark::desktop
