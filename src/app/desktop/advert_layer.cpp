/*
 * Draws the advert layer from what the advert service reports at that moment; nothing is kept
 * between calls. Banners come first, then, if a full-screen advert is running, a dark sheet over
 * the whole window and a card on top. Sizes are written for a window 720 high and multiplied by
 * one scale, while y grows upwards from the bottom edge.
 */
#include "app/desktop/advert_layer.h"

#include "app/desktop/ui_renderer.h"
#include "platform/ads.h"

namespace carpark::desktop {
namespace {
using platform::AdPosition;
using platform::Color;
using platform::Rect;

// Banners are sized in density-independent pixels; one is a pixel of the 720-high reference.
Rect bannerRect(const platform::BannerOnScreen& b, float scale, int width, int height) {
    platform::AdExtent e = platform::bannerExtent(b.size);
    float w = static_cast<float>(e.width) * scale;
    float h = static_cast<float>(e.height) * scale;
    float W = static_cast<float>(width);
    float H = static_cast<float>(height);
    // At 1920 by 1080 the scale is 1.5: an extent of 320 by 50 becomes 480 by 75, with cx 720 and
    // top 1005.
    float cx = (W - w) * 0.5f;
    float top = H - h;
    switch (b.position) {
    case AdPosition::Top:
        return {cx, top, w, h};
    case AdPosition::Bottom:
        return {cx, 0, w, h};
    case AdPosition::TopLeft:
        return {0, top, w, h};
    case AdPosition::TopRight:
        return {W - w, top, w, h};
    case AdPosition::BottomLeft:
        return {0, 0, w, h};
    case AdPosition::BottomRight:
        return {W - w, 0, w, h};
    case AdPosition::Center:
        return {cx, (H - h) * 0.5f, w, h};
    }
    // Reached only by a value outside the listed positions, which is then placed bottom centre.
    return {cx, 0, w, h};
}
} // namespace

void drawAdverts(UiRenderer& ui, int width, int height) {
    float scale = static_cast<float>(height) / 720.0f;
    for (const platform::BannerOnScreen& b : platform::Adverts::visibleBanners()) {
        Rect r = bannerRect(b, scale, width, height);
        ui.drawRect(r, Color{0.96f, 0.96f, 0.92f, 1}, 4 * scale);
        ui.drawText(r, "Advert", "DejaVuSans-Bold", 18 * scale, Color{0.25f, 0.25f, 0.28f, 1},
                    platform::TextAlign::MiddleCenter);
    }
    const platform::AdOverlay* ad = platform::Adverts::overlay();
    if (!ad) {
        return;
    }
    float W = static_cast<float>(width);
    float H = static_cast<float>(height);
    ui.drawRect({0, 0, W, H}, Color{0.05f, 0.06f, 0.09f, 0.97f});
    // Centred whatever the window's size. At 1280 by 720 it spans x 340 to 940 and y 210 to 510;
    // the main text takes y 340 to 460 and the hint 250 to 310, so their boxes do not overlap.
    Rect card{W * 0.5f - 300 * scale, H * 0.5f - 150 * scale, 600 * scale, 300 * scale};
    ui.drawRect(card, Color{0.14f, 0.16f, 0.22f, 1}, 18 * scale);
    ui.drawText({card.x, card.y + 130 * scale, card.width, 120 * scale}, ad->text(),
                "DejaVuSans-Bold", 44 * scale, Color::white(), platform::TextAlign::MiddleCenter);
    ui.drawText({card.x, card.y + 40 * scale, card.width, 60 * scale},
                ad->skippable ? "Click to skip" : "The game continues when it ends", "DejaVuSans",
                22 * scale, Color{0.75f, 0.78f, 0.85f, 1}, platform::TextAlign::MiddleCenter);
}

} // namespace carpark::desktop
