#pragma once
// Draws the UI over the 3D view: every active canvas in sort order (images, texts, sliders,
// buttons in their normal, pressed and disabled looks, canvas-group alpha), then the
// immediate-mode GUI commands of the frame. Layout is in reference pixels scaled to the window.
#include "app/desktop/font.h"
#include "app/desktop/gl_util.h"

#include "platform/math.h"
#include "platform/ui.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace carpark::desktop {

class Assets;
struct GpuAtlas;

/// How much of an image shows (see platform::Image's fill amount).
struct UiFill {
    platform::FillMethod method = platform::FillMethod::Horizontal;
    float amount = 1;
};

/// Whether the UI of the running engine, drawn at this size in pixels, paints every pixel with
/// an opaque plain rectangle, so that nothing drawn before it can show (a splash, a full-screen
/// menu).
bool uiCoversWindow(int width, int height);

class UiRenderer {
  public:
    explicit UiRenderer(Assets& assets) : m_assets(assets) {}
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;
    bool init(std::string& error);
    /// Draws into the bound framebuffer of the given size in pixels.
    void draw(int width, int height);

    // Primitives in window pixels, origin bottom-left, batched until flush().
    void drawRect(platform::Rect r, platform::Color c, float radius = 0, GLuint texture = 0,
                  UiFill fill = {});
    /// Text in a rect; with rich set, markup styles it (see parseRichText), <size> values being
    /// reference pixels times sizeScale. The layout is kept while the same text is drawn at the
    /// same size in a rect of the same size, wherever the rect moves and whatever its colour.
    void drawText(platform::Rect r, std::string_view text, std::string_view font, float emPixels,
                  platform::Color c, platform::TextAlign align, bool rich = false,
                  float sizeScale = 1);
    void flush();
    /// Primitives drawn after draw() (the front end's own overlay) go between these.
    void beginOverlay(int width, int height);
    void endOverlay();
    /// Layouts made since start-up (a new text, size or rect), for tests and benchmarks.
    std::uint64_t textLayouts() const { return m_textLayouts; }

  private:
    /// A text's layout in window pixels relative to its rect's whole-pixel corner, grouped by
    /// atlas.
    struct CachedText {
        std::string text, font;
        float width = 0, height = 0, em = 0, sizeScale = 1;
        platform::TextAlign align{};
        bool rich = false;
        struct Glyph {
            float x0, y0, x1, y1, u0, v0, u1, v1;
            int style;
        };
        struct Run {
            GLuint texture;
            std::size_t first, count;
        };
        std::vector<Glyph> glyphs;
        std::vector<Run> runs;
        std::vector<platform::Color> styleColours; // [0] is the base style's mark
        std::uint64_t lastUsed = 0;
        std::uint64_t key = 0; // a hash of what decides the layout

        bool matches(std::string_view t, std::string_view f, float w, float h, float e,
                     platform::TextAlign a, bool r, float s) const {
            return text == t && font == f && width == w && height == h && em == e && align == a &&
                   rich == r && sizeScale == s;
        }
    };
    struct Vert {
        float x, y, u, v;
        float r, g, b, a;
        float lx, ly, hw, hh; // offset from the rect centre and half size, pixels
        float radius, mode, fillMethod, fillAmount;
    };
    void begin(int width, int height);
    /// Switching textures ends the current batch.
    void useTexture(GLuint texture);
    void drawCanvasTree(const platform::SceneObject& o, float scale, bool isRoot);
    /// The ring round a button that has the keyboard's and controller's focus.
    void drawFocusRing(platform::Rect r, float radius, float scale, float alpha);
    void drawGui(int height);
    /// The layout of a text, made when not kept; null when its font is missing. Valid until
    /// the next call.
    const CachedText* layout(platform::Rect r, std::string_view text, std::string_view font,
                             float emPixels, platform::TextAlign align, bool rich, float sizeScale);
    /// Where a new layout goes: the entry that has gone longest without being drawn, if not
    /// drawn in this frame or the last, else a new one.
    CachedText& textSlot();

    Assets& m_assets;
    GLuint m_program = 0, m_vao = 0, m_vbo = 0;
    GLint m_uScreen = -1, m_uTexture = -1;
    std::vector<Vert> m_verts;
    GLuint m_texture = 0;
    int m_width = 0, m_height = 0;
    platform::Vec2 m_canvasSize{1280, 720};
    std::vector<platform::Canvas*> m_canvases;
    // Layouts are kept while drawn; one no longer drawn gives its storage to the next new text,
    // so a text that changes (a clock, a speed) is laid out again without allocating.
    std::vector<CachedText> m_texts;
    // Scratch of a new layout, kept for its storage.
    StyledText m_styled;
    TextLayout m_laid;
    std::vector<const GpuAtlas*> m_styleAtlases;
    std::string m_regularFont, m_boldFont;
    std::uint64_t m_frame = 0;
    std::uint64_t m_textLayouts = 0;
};

} // namespace carpark::desktop
