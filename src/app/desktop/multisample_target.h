#pragma once
// An off-screen multisampled colour and depth buffer that a frame is drawn into and then resolved
// into the window. Asking the window itself for a multisampled visual costs software renderers
// most of their start-up; this target is made only when a frame first needs it.
#include <epoxy/gl.h>

namespace carpark::desktop {

class MultisampleTarget {
  public:
    explicit MultisampleTarget(int samples) : m_samples(samples) {}
    ~MultisampleTarget();
    MultisampleTarget(const MultisampleTarget&) = delete;
    MultisampleTarget& operator=(const MultisampleTarget&) = delete;

    /// Binds the target for drawing at this size in pixels, (re)making it when the size changed.
    /// False, with the window's framebuffer bound, when the driver cannot make it; it is then
    /// not tried again.
    bool begin(int width, int height);
    /// Resolves what was drawn into the window's framebuffer and leaves that bound.
    void end();
    /// False once making the target failed.
    bool isUsable() const { return !m_failed; }

  private:
    void release();
    int m_samples;
    GLuint m_fbo = 0, m_color = 0, m_depth = 0;
    int m_width = 0, m_height = 0;
    bool m_failed = false;
};

} // namespace carpark::desktop
