#pragma once
// What the advert services put on the screen: banners in their corners and, while a full-screen
// advert runs, a card with its countdown over everything.
namespace carpark::desktop {

class UiRenderer;

/// Draws the banners and the advert card into a window of the given size in pixels.
void drawAdverts(UiRenderer& ui, int width, int height);

} // namespace carpark::desktop
