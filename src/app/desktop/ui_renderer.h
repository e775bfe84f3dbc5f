#pragma once
// Draws the UI over the 3D view: every active canvas in sort order (images, texts, sliders,
// buttons in their normal, pressed and disabled looks, canvas-group alpha), then the
// immediate-mode GUI commands of the frame. Layout is in reference pixels scaled to the window.
#include "app/desktop/gl_util.h"

#include "platform/math.h"
#include "platform/ui.h"

#include <string>
#include <string_view>
#include <vector>

namespace carpark::desktop {

class Assets;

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
    /// reference pixels times sizeScale.
    void drawText(platform::Rect r, std::string_view text, std::string_view font, float emPixels,
                  platform::Color c, platform::TextAlign align, bool rich = false,
                  float sizeScale = 1);
    void flush();

  private:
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
    void drawGui(int height);

    Assets& m_assets;
    GLuint m_program = 0, m_vao = 0, m_vbo = 0;
    GLint m_uScreen = -1, m_uTexture = -1;
    std::vector<Vert> m_verts;
    GLuint m_texture = 0;
    int m_width = 0, m_height = 0;
    platform::Vec2 m_canvasSize{1280, 720};
};

} // namespace carpark::desktop
