/*
 * Draws a frame into renderbuffers with several samples per pixel and resolves the colour by a
 * blit into framebuffer 0. begin() and end() bracket the drawing, with end() meant for a begin()
 * that returned true. The buffers are kept from frame to frame while the size stays the same.
 */
#include "app/desktop/multisample_target.h"

#include "platform/log.h"

#include <algorithm>
#include <string>

namespace carpark::desktop {

// Deletes GL objects, so the context they were made in must still be current.
MultisampleTarget::~MultisampleTarget() {
    release();
}

// m_fbo stands for all three objects, since begin() makes it last with no return in between.
// Zeroing the names makes a second call harmless.
void MultisampleTarget::release() {
    if (m_fbo) {
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteRenderbuffers(1, &m_color);
        glDeleteRenderbuffers(1, &m_depth);
    }
    m_fbo = m_color = m_depth = 0;
    m_width = m_height = 0;
}

bool MultisampleTarget::begin(int width, int height) {
    // An empty size does not set m_failed, so a later frame with a real size still gets its
    // target.
    if (m_failed || width <= 0 || height <= 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    if (m_fbo && width == m_width && height == m_height) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return true;
    }
    release();
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Asking for 8 samples where the driver allows 4 gives 4; fewer than 2 would smooth nothing.
    const int samples = std::min(m_samples, static_cast<int>(maxSamples));
    if (samples < 2) {
        m_failed = true;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    glGenRenderbuffers(1, &m_color);
    glBindRenderbuffer(GL_RENDERBUFFER, m_color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Drawing goes on, without smoothing of edges.
        platform::Log::warning("drawing: no multisampled framebuffer; edges are not smoothed");
        release();
        m_failed = true;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void MultisampleTarget::end() {
    if (!m_fbo) {
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A multisampled source needs rectangles of equal size, so the blit cannot scale. Depth is not
    // copied.
    glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace carpark::desktop
