/*
 * Routes each frame's world drawing to a target and brings the result to framebuffer 0.
 * WorldTarget::begin picks the route from the quality settings and stores it in members that end
 * then reads, so the two must be called in pairs, with the world drawn between them. A
 * multisampled frame is resolved into the window, or into the texture when it must also be
 * stretched; a textured frame is finished by one full-screen draw with the copy or the filter
 * program. GL objects are made on first use and remade on a size change, and a failure is
 * remembered so it is not retried every frame.
 */
#include "app/desktop/world_target.h"

#include "app/desktop/gl_util.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace carpark::desktop {

using platform::AntiAliasing;

namespace {

// Builds one oversized triangle from the vertex index alone, with no vertex buffer. Indices 0, 1
// and 2 give p = (0,0), (2,0) and (0,2), so the corners land at (-1,-1), (3,-1) and (-1,3); the
// part inside the window has v_uv running from 0 to 1.
const char* kFullScreenVertex = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha is forced to 1, so whatever alpha the world left in the texture does not reach the window.
const char* kCopyFragment = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_source;
out vec4 o_color;
void main() { o_color = vec4(texture(u_source, v_uv).rgb, 1.0); }
)";

// Fast approximate anti-aliasing: where the luma of a pixel's neighbours says an edge crosses
// it, blend along the edge. The neighbourhood is read with unfiltered fetches: filtered taps are
// what a renderer shading on the CPU pays most for, and it pays for them on every pixel, since
// it runs both sides of a branch. So the blend is two taps a third of the way out each side,
// which across an edge lands within a few levels of the usual four (a sixth and a half out); a
// blend that overshoots the neighbourhood keeps the pixel's own colour.
const char* kFxaaFragment = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_texel;
out vec4 o_color;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    ivec2 size = textureSize(u_source, 0);
    ivec2 t = ivec2(v_uv * vec2(size));
    ivec2 hi2 = size - 1;
    vec3 m = texelFetch(u_source, t, 0).rgb;
    float lN = luma(texelFetch(u_source, min(t + ivec2(0, 1), hi2), 0).rgb);
    float lS = luma(texelFetch(u_source, max(t - ivec2(0, 1), ivec2(0)), 0).rgb);
    float lE = luma(texelFetch(u_source, min(t + ivec2(1, 0), hi2), 0).rgb);
    float lW = luma(texelFetch(u_source, max(t - ivec2(1, 0), ivec2(0)), 0).rgb);
    float lM = luma(m);
    float lo = min(lM, min(min(lN, lS), min(lE, lW)));
    float hi = max(lM, max(max(lN, lS), max(lE, lW)));
    if (hi - lo < max(0.05, hi * 0.125)) {
        o_color = vec4(m, 1.0);
        return;
    }
    // The edge runs across the steeper of the two luma gradients.
    vec2 dir = vec2(-(lN - lS), lE - lW);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + max((lN + lS + lE + lW) * 0.03125, 1.0 / 128.0));
    dir = clamp(dir * scale, vec2(-4.0), vec2(4.0)) * u_texel;
    vec3 b = 0.5 * (texture(u_source, v_uv - dir / 3.0).rgb + texture(u_source, v_uv + dir / 3.0).rgb);
    float lB = luma(b);
    o_color = vec4(lB < lo || lB > hi ? m : b, 1.0);
}
)";

} // namespace

// ---- multisampled buffer -------------------------------------------------------------------

MultisampleTarget::~MultisampleTarget() {
    release();
}

// The framebuffer is generated last in begin, so a non-zero m_fbo means the other two names exist
// as well. Zeroing everything makes a repeated call harmless.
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
    // An empty size is refused without setting m_failed, so a later call with a real size can
    // still succeed.
    if (m_failed || width <= 0 || height <= 0) {
        return false;
    }
    if (m_fbo && width == m_width && height == m_height) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return true;
    }
    release();
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The driver's limit caps the request: 4 wanted with a limit of 2 gives 2. Fewer than 2
    // samples would smooth nothing and counts as a failure.
    const int samples = std::min(m_samples, static_cast<int>(maxSamples));
    if (samples < 2) {
        m_failed = true;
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
        platform::Log::warning("drawing: no multisampled framebuffer; edges are not smoothed");
        release();
        m_failed = true;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    // The size is recorded only once the framebuffer is known to be complete, as the reuse test
    // above relies on it.
    m_width = width;
    m_height = height;
    return true;
}

void MultisampleTarget::end(GLuint into) {
    if (!m_fbo) {
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into);
    // A multisampled blit resolves only between rectangles of equal size, hence the same corners
    // twice; any stretching is left to the copy pass. Depth is not carried over.
    glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, into);
}

// ---- the world's target ------------------------------------------------------------------

WorldTarget::~WorldTarget() {
    // Needs the GL context to be current still, as does m_msaa, whose own destructor runs after
    // this body.
    releaseTexture();
    for (GLuint p : {m_fxaa, m_copy}) {
        if (p) {
            glDeleteProgram(p);
        }
    }
    if (m_vao) {
        glDeleteVertexArrays(1, &m_vao);
    }
}

void WorldTarget::releaseTexture() {
    if (m_fbo) {
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteTextures(1, &m_color);
        glDeleteRenderbuffers(1, &m_depth);
    }
    m_fbo = m_color = m_depth = 0;
    m_texWidth = m_texHeight = 0;
}

bool WorldTarget::ensureTexture(int width, int height) {
    if (m_textureFailed) {
        return false;
    }
    if (m_fbo && m_texWidth == width && m_texHeight == height) {
        return true;
    }
    releaseTexture();
    glGenTextures(1, &m_color);
    glBindTexture(GL_TEXTURE_2D, m_color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Linear: a view drawn at a lower scale is stretched smoothly, and the filter's half-texel
    // taps read the average of four pixels for the price of one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The filter's taps reach up to 4/3 of a texel from the pixel, past the border at the edges;
    // clamping repeats the edge colour there instead of fetching the opposite side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        platform::Log::warning("drawing: no off-screen framebuffer; the world is drawn unfiltered "
                               "at the window's size");
        releaseTexture();
        m_textureFailed = true;
        return false;
    }
    m_texWidth = width;
    m_texHeight = height;
    return true;
}

bool WorldTarget::ensurePrograms() {
    // m_copy doubles as the success flag: both programs are kept or neither, so a non-zero m_copy
    // also vouches for m_fxaa and m_vao.
    if (m_copy || m_programsFailed) {
        return m_copy != 0;
    }
    std::string error;
    m_copy = compileProgram(kFullScreenVertex, kCopyFragment, error);
    // Skipped when the copy program failed, so the error logged is that of the first failure.
    m_fxaa = m_copy ? compileProgram(kFullScreenVertex, kFxaaFragment, error) : 0;
    if (!m_fxaa) {
        platform::Log::error("drawing: " + error + "; the world is drawn unfiltered");
        if (m_copy) {
            glDeleteProgram(m_copy);
            m_copy = 0;
        }
        m_programsFailed = true;
        return false;
    }
    m_copySource = glGetUniformLocation(m_copy, "u_source");
    m_fxaaSource = glGetUniformLocation(m_fxaa, "u_source");
    m_fxaaTexel = glGetUniformLocation(m_fxaa, "u_texel");
    // It holds no attributes, but a core profile refuses to draw without a vertex array bound.
    glGenVertexArrays(1, &m_vao);
    return true;
}

void WorldTarget::begin(const platform::RenderQuality& quality, int windowWidth, int windowHeight,
                        int& width, int& height) {
    m_windowWidth = windowWidth;
    m_windowHeight = windowHeight;
    float scale = std::clamp(quality.renderScale, 0.25f, 1.0f);
    // Rounded to nearest and kept at 1 or more: 1281 at scale 0.5 gives 641, and 1 at 0.25 would
    // round to 0 but gives 1.
    width = std::max(1, static_cast<int>(std::lround(static_cast<float>(windowWidth) * scale)));
    height = std::max(1, static_cast<int>(std::lround(static_cast<float>(windowHeight) * scale)));
    // Compared after rounding, so a scale of 0.9999 on 1280x720 still yields 1280x720 and needs no
    // texture.
    const bool scaled = width != windowWidth || height != windowHeight;
    m_multisampled = false;
    m_viaTexture = false;
    m_filter = false;
    m_applied = AntiAliasing::Off;
    // A texture is needed to filter or to stretch; without one the world goes unscaled.
    bool texture = (quality.antiAliasing == AntiAliasing::Fxaa || scaled) && ensurePrograms() &&
                   ensureTexture(width, height);
    // Must come before the multisampled buffer is made: without a texture it resolves straight
    // into the window, so it has to have the window's size.
    if (!texture && (quality.antiAliasing == AntiAliasing::Fxaa || scaled)) {
        width = windowWidth;
        height = windowHeight;
    }
    // With a reduced scale both targets are used, the buffer for drawing and the texture for the
    // resolve. If the buffer is refused, the branches below bind the texture or the window and
    // m_applied stays Off.
    if (quality.antiAliasing == AntiAliasing::Msaa4 && m_msaa.begin(width, height)) {
        m_multisampled = true;
        m_viaTexture = texture;
        m_applied = AntiAliasing::Msaa4;
    } else if (texture) {
        m_viaTexture = true;
        m_filter = quality.antiAliasing == AntiAliasing::Fxaa;
        m_applied = m_filter ? AntiAliasing::Fxaa : AntiAliasing::Off;
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    m_width = width;
    m_height = height;
}

void WorldTarget::end() {
    if (m_multisampled) {
        m_msaa.end(m_viaTexture ? m_fbo : 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The world may have been drawn at a smaller size; the whole-window viewport is what makes the
    // triangle below stretch the texture.
    glViewport(0, 0, m_windowWidth, m_windowHeight);
    if (!m_viaTexture) {
        return;
    }
    // Every window pixel is written: no clear, no depth, no blending.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glUseProgram(m_filter ? m_fxaa : m_copy);
    glUniform1i(m_filter ? m_fxaaSource : m_copySource, 0);
    if (m_filter) {
        // One texel of the world's texture, not of the window: at a width of 1280 the step is
        // 1/1280.
        glUniform2f(m_fxaaTexel, 1.0f / static_cast<float>(m_width),
                    1.0f / static_cast<float>(m_height));
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_color);
    glBindVertexArray(m_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // Depth writes come back on because a depth clear obeys this mask too. Depth testing and
    // blending stay off, so later drawing has to enable what it needs.
    glDepthMask(GL_TRUE);
}

} // namespace carpark::desktop
