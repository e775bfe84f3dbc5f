#pragma once
// SDL events into platform::Input: keys, mouse (also touch 0 while the left button is held),
// real touches, hot-plugged game controllers, the drawable size, and tilt emulation (Q/E keys
// or dragging with the right mouse button).
#include "platform/math.h"

#include <cstdint>
#include <map>

union SDL_Event;
struct _SDL_GameController;

namespace carpark::desktop {

class SdlInput {
  public:
    SdlInput();
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    /// Window points to drawable pixels, and the drawable height (for the bottom-left origin).
    void setScreen(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
    void handle(const SDL_Event& e);
    /// Once a frame before the engine runs: tilt, controller state, screen size.
    void update(float dt);
    /// Lets go of everything held (focus lost), so no key stays stuck down.
    void releaseAll();

  private:
    platform::Vec2 toPixels(float windowX, float windowY) const;
    void openController(int deviceIndex);
    float m_scaleX = 1, m_scaleY = 1;
    int m_drawableW = 0, m_drawableH = 0;
    bool m_mouseTouch = false;
    bool m_rightDrag = false;
    platform::Vec2 m_rightStart;
    platform::Vec2 m_mouse;
    float m_keyTilt = 0;
    std::map<std::int64_t, int> m_fingers; // SDL finger id -> touch id (1.., 0 is the mouse)
    int m_nextFinger = 1;
    _SDL_GameController* m_controller = nullptr;
    int m_controllerId = -1;
};

} // namespace carpark::desktop
