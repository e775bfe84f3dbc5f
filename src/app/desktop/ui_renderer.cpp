/*
 * Draws the 2D interface as batches of textured triangles through one shader. draw paints the
 * canvases in their sort order, then the immediate-mode commands, then the adverts. drawRect and
 * drawText append to one shared vertex list, which flush sends to the GPU; useTexture flushes
 * whenever the texture changes, so what is submitted later lands on top. Text layouts are kept
 * between frames and looked up by a hash of their inputs. init has to succeed first, and begin has
 * to come before any geometry, with a flush after the last of it.
 */
#include "app/desktop/ui_renderer.h"

#include "app/desktop/advert_layer.h"
#include "app/desktop/assets.h"
#include "platform/engine.h"
#include "platform/save_notice.h"
#include "platform/scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

namespace carpark::desktop {

using platform::Color;
using platform::Rect;

namespace {

// Positions are pixels with the origin at the bottom left: on a 1280-pixel-wide screen, x = 640
// maps to clip coordinate 0. The attribute locations must match the indices used in init.
const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_shape;
layout(location = 4) in vec4 a_style;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_shape;
out vec4 v_style;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_shape = a_shape;
    v_style = a_style;
    gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Glyph atlases carry coverage in the red channel, so mode 1 uses it as alpha only. Corners fade
// over one pixel, with half alpha exactly on the outline. The radial angle starts straight down
// and grows towards the left, so an amount of 0.25 keeps the quarter between bottom and left. Any
// fill method numbered 2 or more is treated as radial, which ties this test to the enum's values.
const char* kUiFragment = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
in vec4 v_shape; // offset from the rect centre, half size (pixels)
in vec4 v_style; // corner radius, mode (0 image, 1 glyph coverage), fill method, fill amount
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
    vec4 t = texture(u_texture, v_uv);
    vec4 c = v_style.y > 0.5 ? vec4(v_color.rgb, v_color.a * t.r) : v_color * t;
    float radius = v_style.x;
    if (radius > 0.0) {
        vec2 q = abs(v_shape.xy) - v_shape.zw + radius;
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
        c.a *= clamp(0.5 - d, 0.0, 1.0);
    }
    if (v_style.z > 1.5 && v_style.w < 1.0) {
        // Radial fill from the bottom, clockwise.
        float a = atan(-v_shape.x, -v_shape.y);
        if (a < 0.0) a += 6.2831853;
        if (a > v_style.w * 6.2831853) discard;
    }
    if (c.a <= 0.002) discard;
    o_color = c;
}
)";

Color times(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
// Scales the alpha already there, so a half-transparent colour in a half-faded group ends at 0.25.
Color withAlpha(Color c, float alpha) {
    return {c.r, c.g, c.b, c.a * alpha};
}
Rect scaled(Rect r, float s) {
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

/// FNV-1a over the bytes of what decides a text's layout.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h = (h ^ b[i]) * 1099511628211ull;
        }
    }
    // Hashes the raw object bytes, so T must have no padding; otherwise equal values could give
    // different keys.
    template <typename T> void value(const T& v) { bytes(&v, sizeof v); }
};

/// Rich text's base style gets a colour no markup can give, so that style 0 is always "the
/// colour the text is drawn in" and a kept layout serves every colour and fade.
constexpr Color kBaseColourMark{-1, -1, -1, -1};

// Searches the tree for one image that hides the whole window by itself; several that cover it
// only together do not count. Nested canvases are skipped here as in drawCanvasTree, since the
// caller goes through the canvases one by one.
bool isCoveredByOpaqueImage(const platform::SceneObject& o, float scale, bool isRoot,
                            platform::Vec2 canvasSize, int width, int height) {
    if (!o.activeInHierarchy() || (!isRoot && o.getComponent<platform::Canvas>())) {
        return false;
    }
    // Only what draws exactly as an opaque rectangle counts: a plain colour (no sprite), fully
    // opaque after group alpha and button tint, square corners, not partly filled.
    auto* image = o.getComponent<platform::Image>();
    if (image && image->enabled() && !image->sprite.isSet() && image->cornerRadius <= 0 &&
        image->fillAmount() >= 1) {
        Color c = image->color;
        if (auto* button = o.getComponent<platform::Button>(); button && button->enabled()) {
            c = times(c, button->tint());
        }
        Rect r = scaled(platform::UiRect::canvasRectOf(o, canvasSize), scale);
        if (c.a * platform::UiSystem::groupAlpha(o) >= 1.0f && r.x <= 0 && r.y <= 0 &&
            r.x + r.width >= static_cast<float>(width) &&
            r.y + r.height >= static_cast<float>(height)) {
            return true;
        }
    }
    // Children are searched even when this object fails, because a child's rect can be larger than
    // its parent's.
    for (const auto& child : o.children()) {
        if (isCoveredByOpaqueImage(*child, scale, false, canvasSize, width, height)) {
            return true;
        }
    }
    return false;
}

} // namespace

UiRenderer::~UiRenderer() {
    // init creates the array and the buffer together, so one check stands for both.
    if (m_vao) {
        glDeleteVertexArrays(1, &m_vao);
        glDeleteBuffers(1, &m_vbo);
    }
    if (m_program) {
        glDeleteProgram(m_program);
    }
}

bool UiRenderer::init(std::string& error) {
    m_program = compileProgram(kUiVertex, kUiFragment, error);
    if (!m_program) {
        return false;
    }
    m_uScreen = glGetUniformLocation(m_program, "u_screen");
    m_uTexture = glGetUniformLocation(m_program, "u_texture");
    glGenVertexArrays(1, &m_vao);
    glGenBuffers(1, &m_vbo);
    // The vertex array records the attribute setup, so it has to be bound before the calls below,
    // and the buffer they refer to must be bound as well.
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    auto attrib = [](GLuint index, GLint size, std::size_t offset) {
        floatAttribute(index, size, sizeof(Vert), offset);
    };
    // Each attribute reads consecutive floats from its first field, so lx and radius must each be
    // followed in Vert by the three values the shader expects with them.
    attrib(0, 2, offsetof(Vert, x));
    attrib(1, 2, offsetof(Vert, u));
    attrib(2, 4, offsetof(Vert, r));
    attrib(3, 4, offsetof(Vert, lx));
    attrib(4, 4, offsetof(Vert, radius));
    glBindVertexArray(0);
    return true;
}

void UiRenderer::begin(int width, int height) {
    m_width = width;
    m_height = height;
    m_verts.clear();
    // Starting on the white texture lets plain rectangles at the start join the batch without a
    // flush.
    m_texture = m_assets.white();
    glViewport(0, 0, width, height);
    // Overlap is settled by submission order alone, so depth must not reject anything.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha gets its own factors so that an opaque target stays opaque: source alpha 0.5 over 1
    // gives 0.5 + 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void UiRenderer::flush() {
    if (m_verts.empty()) {
        return;
    }
    glUseProgram(m_program);
    glUniform2f(m_uScreen, static_cast<float>(m_width), static_cast<float>(m_height));
    glUniform1i(m_uTexture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_verts.size() * sizeof(Vert)),
                 m_verts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_verts.size()));
    glBindVertexArray(0);
    // Clearing keeps the vector's capacity, so later batches reuse the memory.
    m_verts.clear();
}

void UiRenderer::useTexture(GLuint texture) {
    if (texture != m_texture) {
        // The queued vertices were meant for the old texture, so they must be drawn before it is
        // replaced.
        flush();
        m_texture = texture;
    }
}

void UiRenderer::drawRect(Rect r, Color c, float radius, GLuint texture, UiFill fill) {
    if (r.width <= 0 || r.height <= 0 || c.a <= 0.002f) {
        return;
    }
    // Without a texture the white one is sampled, which leaves the vertex colour unchanged in the
    // shader.
    useTexture(texture ? texture : m_assets.white());
    float hw = r.width / 2, hh = r.height / 2;
    float cx = r.x + hw, cy = r.y + hh;
    // Limits the radius to half the shorter side; at that limit the rect becomes a capsule, or a
    // disc if it is square.
    radius = std::min(radius, std::min(hw, hh));
    // Linear fills shrink the quad (and its UVs); the corner shape still follows the full rect.
    float x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
    float u0 = 0, u1 = 1, v0 = 1, v1 = 0; // sprite rows run top to bottom
    float amount = std::clamp(fill.amount, 0.0f, 1.0f);
    if (fill.method == platform::FillMethod::Horizontal && amount < 1) {
        // Position and UV are cut by the same share, so a sprite is cropped and not squeezed: a
        // 200-pixel rect at 0.25 ends 50 pixels in, with u1 = 0.25.
        x1 = x0 + r.width * amount;
        u1 = amount;
    } else if (fill.method == platform::FillMethod::Vertical && amount < 1) {
        y1 = y0 + r.height * amount;
        // v is 1 at the bottom, so an amount of 0.25 shows v from 1 to 0.75, the lowest quarter of
        // the sprite.
        v1 = 1 - amount;
    }
    if (amount <= 0) {
        return;
    }
    float method = static_cast<float>(static_cast<int>(fill.method));
    auto vert = [&](float x, float y, float u, float v) {
        m_verts.push_back(
            {x, y, u, v, c.r, c.g, c.b, c.a, x - cx, y - cy, hw, hh, radius, 0, method, amount});
    };
    vert(x0, y0, u0, v0);
    vert(x1, y0, u1, v0);
    vert(x1, y1, u1, v1);
    vert(x0, y0, u0, v0);
    vert(x1, y1, u1, v1);
    vert(x0, y1, u0, v1);
}

const UiRenderer::CachedText* UiRenderer::layout(Rect r, std::string_view text,
                                                 std::string_view font, float emPixels,
                                                 platform::TextAlign align, bool rich,
                                                 float sizeScale) {
    Hasher key;
    key.bytes(text.data(), text.size());
    // The length marks where the text ends, so "ab" with font "c" and "a" with font "bc" feed
    // different bytes.
    key.value(text.size());
    key.bytes(font.data(), font.size());
    key.value(r.width);
    key.value(r.height);
    key.value(emPixels);
    key.value(align);
    key.value(rich);
    key.value(sizeScale);
    // The hash is a quick first test; matches then receives the full inputs, so that two texts
    // sharing a hash can be told apart.
    for (CachedText& kept : m_texts) {
        if (kept.key == key.h &&
            kept.matches(text, font, r.width, r.height, emPixels, align, rich, sizeScale)) {
            // Marks the entry as in use, which keeps textSlot from handing it to another text.
            kept.lastUsed = m_frame;
            return &kept;
        }
    }

    m_regularFont.assign(font.empty() ? Assets::kDefaultFont : font);
    // Bold text uses the family's bold file when there is one.
    m_boldFont.assign(m_regularFont);
    // Keeps a font that is already bold from becoming "-Bold-Bold".
    if (!m_boldFont.ends_with("-Bold")) {
        m_boldFont.append("-Bold");
    }
    if (!m_assets.font(m_boldFont)) {
        m_boldFont.assign(m_regularFont);
    }
    TextStyle base{kBaseColourMark, false, emPixels};
    parseRichTextInto(text, base, rich, sizeScale, m_styled);
    m_styleAtlases.clear();
    for (const TextStyle& st : m_styled.styles) {
        const GpuAtlas* a = m_assets.atlas(st.bold ? m_boldFont : m_regularFont, st.size);
        if (!a) {
            // Nothing has been stored yet, so the same text is tried again the next time it is
            // drawn.
            return nullptr;
        }
        // Stays parallel to m_styled.styles: a glyph's style number indexes both lists.
        m_styleAtlases.push_back(a);
    }
    const std::function<const FontAtlas&(int)> atlasFor = [this](int i) -> const FontAtlas& {
        return *m_styleAtlases[static_cast<std::size_t>(i)]->atlas;
    };
    // The rect's position is left out here and in the key, so text that only moves reuses its
    // layout.
    layoutTextInto(m_styled, atlasFor, {0, 0, r.width, r.height}, align, true, m_laid);
    ++m_textLayouts;

    CachedText& entry = textSlot();
    entry.key = key.h;
    entry.text.assign(text);
    entry.font.assign(font);
    entry.width = r.width;
    entry.height = r.height;
    entry.em = emPixels;
    entry.align = align;
    entry.rich = rich;
    entry.sizeScale = sizeScale;
    entry.lastUsed = m_frame;
    entry.styleColours.clear();
    for (const TextStyle& st : m_styled.styles) {
        entry.styleColours.push_back(st.color);
    }
    entry.glyphs.clear();
    entry.runs.clear();
    for (const GlyphQuad& q : m_laid.quads) {
        GLuint tex = m_styleAtlases[static_cast<std::size_t>(q.style)]->id;
        // A run is a stretch of neighbouring glyphs sharing one atlas. Glyphs from atlases A, A,
        // B, A make three runs, which preserves their order at the cost of one more texture
        // switch.
        if (entry.runs.empty() || entry.runs.back().texture != tex) {
            entry.runs.push_back({tex, entry.glyphs.size(), 0});
        }
        entry.glyphs.push_back({q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1, q.style});
        ++entry.runs.back().count;
    }
    return &entry;
}

// Reuses the entry unused for longest, but only if neither this frame nor the previous one drew
// it; otherwise the list grows. In frame 10 an entry last used in 8 may go, while one from 9
// stays.
UiRenderer::CachedText& UiRenderer::textSlot() {
    CachedText* oldest = nullptr;
    for (CachedText& kept : m_texts) {
        if (kept.lastUsed + 1 < m_frame && (!oldest || kept.lastUsed < oldest->lastUsed)) {
            oldest = &kept;
        }
    }
    return oldest ? *oldest : m_texts.emplace_back();
}

void UiRenderer::drawText(Rect r, std::string_view text, std::string_view font, float emPixels,
                          Color c, platform::TextAlign align, bool rich, float sizeScale) {
    if (text.empty() || c.a <= 0.002f || emPixels < 1) {
        return;
    }
    const CachedText* laid = layout(r, text, font, emPixels, align, rich, sizeScale);
    if (!laid) {
        return;
    }
    // Laid out at the origin; whole-pixel offsets keep small text crisp.
    float ox = std::round(r.x), oy = std::round(r.y);
    for (const CachedText::Run& run : laid->runs) {
        useTexture(run.texture);
        for (std::size_t i = run.first; i < run.first + run.count; ++i) {
            const CachedText::Glyph& q = laid->glyphs[i];
            Color qc = c;
            // Style 0 is the base style, so its glyphs take the colour passed in.
            if (q.style != 0) {
                Color own = laid->styleColours[static_cast<std::size_t>(q.style)];
                // Markup that changed only the weight or size keeps the text's colour.
                if (!(own == kBaseColourMark)) {
                    qc = own;
                    qc.a *= c.a; // a group's fade reaches coloured runs too
                }
            }
            // The 1 after the zero radius selects glyph mode. With radius 0 and fill method 0, the
            // shader uses neither the centre offsets nor the 1e6 half sizes.
            auto vert = [&](float x, float y, float u, float v) {
                m_verts.push_back(
                    {ox + x, oy + y, u, v, qc.r, qc.g, qc.b, qc.a, 0, 0, 1e6f, 1e6f, 0, 1, 0, 1});
            };
            vert(q.x0, q.y0, q.u0, q.v0);
            vert(q.x1, q.y0, q.u1, q.v0);
            vert(q.x1, q.y1, q.u1, q.v1);
            vert(q.x0, q.y0, q.u0, q.v0);
            vert(q.x1, q.y1, q.u1, q.v1);
            vert(q.x0, q.y1, q.u0, q.v1);
        }
    }
}

// This is a filled rect, not an outline, so it has to be drawn before the button, whose own
// graphics then cover the middle. Adding the ring width to the radius keeps the corners
// concentric.
void UiRenderer::drawFocusRing(Rect r, float radius, float scale, float alpha) {
    // A gold ring just outside the button.
    const float ring = 5 * scale;
    drawRect({r.x - ring, r.y - ring, r.width + 2 * ring, r.height + 2 * ring},
             withAlpha({1.0f, 0.82f, 0.2f, 1.0f}, alpha), radius + ring);
}

// Paints an object before its children, so children appear on top of their parent and later
// siblings on top of earlier ones.
void UiRenderer::drawCanvasTree(const platform::SceneObject& o, float scale, bool isRoot) {
    if (!o.activeInHierarchy()) {
        return;
    }
    // A nested canvas is drawn in its own turn of the sort order.
    if (!isRoot && o.getComponent<platform::Canvas>()) {
        return;
    }
    float alpha = platform::UiSystem::groupAlpha(o);
    if (alpha <= 0.002f) {
        return; // every descendant is at most as opaque
    }
    {
        Rect r = scaled(platform::UiRect::canvasRectOf(o, m_canvasSize), scale);
        auto* image = o.getComponent<platform::Image>();
        auto* button = o.getComponent<platform::Button>();
        // The keyboard's or controller's focus, unless the save notice over the page has it.
        const platform::UiSystem* uiSystem = platform::UiSystem::current();
        if (button && uiSystem && uiSystem->focusedObject() == &o &&
            !platform::SaveNotice::showing()) {
            drawFocusRing(r, image ? image->cornerRadius * scale : 0, scale, alpha);
        }
        if (image && image->enabled()) {
            Color c = image->color;
            if (button && button->enabled()) {
                c = times(c, button->tint());
            }
            GLuint tex = 0;
            Rect shown = r;
            if (image->sprite.isSet()) {
                // If the sprite is not found, tex stays 0 and a plain coloured rect is drawn in
                // its place.
                if (const GpuTexture* t = m_assets.sprite(image->sprite.name)) {
                    tex = t->id;
                    if (image->preserveAspect && t->width > 0 && t->height > 0 && r.height > 0) {
                        // The largest rect of the sprite's shape that fits, centred.
                        float aspect = static_cast<float>(t->width) / static_cast<float>(t->height);
                        // A square sprite in a 200 by 100 rect gets w = min(200, 100) = 100 and h
                        // = 100, shifted right by 50.
                        float w = std::min(r.width, r.height * aspect);
                        float h = w / aspect;
                        shown = {r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h};
                    }
                }
            }
            drawRect(shown, withAlpha(c, alpha), image->cornerRadius * scale, tex,
                     {image->fillMethod, image->fillAmount()});
        }
        auto* slider = o.getComponent<platform::Slider>();
        if (slider && slider->enabled() && o.childCount() == 0) {
            // A slider without child graphics draws itself: track, fill and knob.
            float t = slider->normalizedValue();
            float th = std::max(4.0f, r.height * 0.35f);
            Rect track{r.x, r.y + (r.height - th) / 2, r.width, th};
            float dim = slider->interactable ? 1.0f : 0.5f;
            drawRect(track, {0.15f, 0.15f, 0.18f, 0.85f * alpha * dim}, th / 2);
            drawRect({track.x, track.y, track.width * t, th}, {0.2f, 0.65f, 1.0f, alpha * dim},
                     th / 2);
            float k = r.height;
            // The knob is centred on the value, so at either end half of it reaches past the
            // track.
            drawRect({r.x + r.width * t - k / 2, r.y, k, k}, {1, 1, 1, alpha * dim}, k / 2);
        }
        auto* text = o.getComponent<platform::Text>();
        if (text && text->enabled()) {
            drawText(r, text->text, text->font.name, static_cast<float>(text->fontSize) * scale,
                     withAlpha(text->color, alpha), text->alignment, text->richText, scale);
        }
    }
    for (const auto& child : o.children()) {
        drawCanvasTree(*child, scale, false);
    }
}

void UiRenderer::drawGui(int height) {
    const auto& commands = platform::Gui::commands();
    // Text is 16 pixels at a height of 720 and grows with the window: 24 at 1080, but never below
    // 12.
    float em = std::max(12.0f, 16.0f * static_cast<float>(height) / 720.0f);
    for (const auto& cmd : commands) {
        // Immediate-mode rects are laid out from the top-left.
        Rect r{cmd.rect.x, static_cast<float>(height) - cmd.rect.y - cmd.rect.height,
               cmd.rect.width, cmd.rect.height};
        switch (cmd.kind) {
        case platform::Gui::Command::Button:
            if (cmd.focused) {
                drawFocusRing(r, 6, static_cast<float>(height) / 720.0f, 1);
            }
            drawRect(r, {0.18f, 0.2f, 0.24f, 0.9f}, 6);
            // Inset by one pixel, so the darker rect beneath stays visible as a border.
            drawRect({r.x + 1, r.y + 1, r.width - 2, r.height - 2},
                     cmd.pressed ? Color{0.22f, 0.24f, 0.28f, 0.95f}
                                 : Color{0.3f, 0.33f, 0.38f, 0.9f},
                     5);
            drawText(r, cmd.text, {}, em, Color::white(), platform::TextAlign::MiddleCenter);
            break;
        case platform::Gui::Command::Label:
            drawText(r, cmd.text, {}, em, Color::white(), platform::TextAlign::UpperLeft);
            break;
        case platform::Gui::Command::Slider: {
            float span = cmd.hi - cmd.lo;
            // An empty range puts the knob at the start instead of dividing by zero. A reversed
            // range also works: lo 10, hi 0 and value 7.5 give 0.25.
            float t = span != 0 ? std::clamp((cmd.value - cmd.lo) / span, 0.0f, 1.0f) : 0.0f;
            float th = std::max(4.0f, r.height * 0.3f);
            drawRect({r.x, r.y + (r.height - th) / 2, r.width, th}, {0.15f, 0.15f, 0.18f, 0.9f},
                     th / 2);
            float k = r.height;
            // Here the knob travels only the width less its own size, so it stays inside the rect
            // at both ends.
            drawRect({r.x + (r.width - k) * t, r.y, k, k}, {0.9f, 0.9f, 0.95f, 1}, k / 2);
            break;
        }
        }
    }
}

// Uses the same scale, canvas size and canvas list as draw, so the answer fits what will be
// painted. The list is static and shared between calls, so two threads must not call this at once.
bool uiCoversWindow(int width, int height) {
    platform::Vec2 window{static_cast<float>(width), static_cast<float>(height)};
    float scale = platform::Canvas::scaleFor(window);
    platform::Vec2 canvasSize = platform::Canvas::sizeFor(window);
    static std::vector<platform::Canvas*> canvases; // kept: no allocation in a steady frame
    platform::UiSystem::canvasesInDrawOrder(canvases);
    for (platform::Canvas* c : canvases) {
        if (isCoveredByOpaqueImage(c->object(), scale, true, canvasSize, width, height)) {
            return true;
        }
    }
    // Advert banners and cards are drawn over the canvases and never hide less.
    return false;
}

void UiRenderer::draw(int width, int height) {
    // Advances before any text is laid out, because textSlot judges an entry's age against this
    // number.
    ++m_frame;
    begin(width, height);
    // Without an engine there are no canvases to walk, but the immediate-mode commands and adverts
    // are still drawn.
    if (platform::Engine::exists()) {
        platform::UiSystem::canvasesInDrawOrder(m_canvases);
        platform::Vec2 window{static_cast<float>(width), static_cast<float>(height)};
        float scale = platform::Canvas::scaleFor(window);
        // drawCanvasTree reads this member for every rect, so it must be set before the loop.
        m_canvasSize = platform::Canvas::sizeFor(window);
        for (platform::Canvas* c : m_canvases) {
            drawCanvasTree(c->object(), scale, true);
        }
    }
    drawGui(height);
    drawAdverts(*this, width, height);
    flush();
    // Only blending is switched back; depth testing and face culling stay off for whatever draws
    // next.
    glDisable(GL_BLEND);
}

// Leaves m_frame as it is, so text drawn in an overlay counts towards the latest draw's frame.
void UiRenderer::beginOverlay(int width, int height) {
    begin(width, height);
}

// Must follow beginOverlay's drawing, since vertices still queued at the next begin are discarded.
void UiRenderer::endOverlay() {
    flush();
    glDisable(GL_BLEND);
}

} // namespace carpark::desktop
