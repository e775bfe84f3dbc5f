/*
 * Turns SDL events and polled device state into calls on platform::Input. handle() passes on keys,
 * mouse and fingers as their events arrive, while update() sends what is sampled over time: screen
 * size, tilt and gamepad. Positions are given in drawable pixels with y growing upwards, so
 * setScreen() has to supply the sizes before events are converted. One controller is held at a
 * time, and handle() swaps it as devices come and go. releaseAll() ends whatever is still held.
 */
#include "app/desktop/sdl_input.h"

#include "platform/input.h"
#include "platform/log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <iterator>

namespace carpark::desktop {

using platform::Input;
using platform::Key;
using platform::Vec2;

namespace {
// Works on scancodes, which name the key's physical place, so W, A, S and D stay together on any
// keyboard layout. Key::Count stands for "not mapped", and handle() drops it.
Key keyOf(SDL_Scancode s) {
    switch (s) {
    case SDL_SCANCODE_UP:
        return Key::Up;
    case SDL_SCANCODE_DOWN:
        return Key::Down;
    case SDL_SCANCODE_LEFT:
        return Key::Left;
    case SDL_SCANCODE_RIGHT:
        return Key::Right;
    case SDL_SCANCODE_W:
        return Key::W;
    case SDL_SCANCODE_A:
        return Key::A;
    case SDL_SCANCODE_S:
        return Key::S;
    case SDL_SCANCODE_D:
        return Key::D;
    case SDL_SCANCODE_SPACE:
        return Key::Space;
    case SDL_SCANCODE_ESCAPE:
        return Key::Escape;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return Key::Enter;
    case SDL_SCANCODE_C:
        return Key::C;
    case SDL_SCANCODE_P:
        return Key::P;
    case SDL_SCANCODE_R:
        return Key::R;
    case SDL_SCANCODE_Q:
        return Key::Q;
    case SDL_SCANCODE_E:
        return Key::E;
    case SDL_SCANCODE_TAB:
        return Key::Tab;
    case SDL_SCANCODE_H:
        return Key::H;
    case SDL_SCANCODE_LSHIFT:
        return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
        return Key::RightShift;
    case SDL_SCANCODE_LCTRL:
        return Key::LeftCtrl;
    case SDL_SCANCODE_RCTRL:
        return Key::RightCtrl;
    case SDL_SCANCODE_LALT:
        return Key::LeftAlt;
    case SDL_SCANCODE_RALT:
        return Key::RightAlt;
    case SDL_SCANCODE_BACKSPACE:
        return Key::Backspace;
    case SDL_SCANCODE_DELETE:
        return Key::Delete;
    default:
        break;
    }
    // The other letters and the digits, for the player's own bindings.
    static constexpr Key kLetters[] = {Key::B, Key::F, Key::G, Key::I, Key::J, Key::K, Key::L,
                                       Key::M, Key::N, Key::O, Key::T, Key::U, Key::V, Key::X,
                                       Key::Y, Key::Z};
    // Paired with kLetters by index: a new letter must go into both tables at the same position.
    static constexpr SDL_Scancode kLetterCodes[] = {
        SDL_SCANCODE_B, SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_I, SDL_SCANCODE_J,
        SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_M, SDL_SCANCODE_N, SDL_SCANCODE_O,
        SDL_SCANCODE_T, SDL_SCANCODE_U, SDL_SCANCODE_V, SDL_SCANCODE_X, SDL_SCANCODE_Y,
        SDL_SCANCODE_Z};
    for (std::size_t i = 0; i < std::size(kLetterCodes); ++i) {
        if (s == kLetterCodes[i]) {
            return kLetters[i];
        }
    }
    // SDL numbers the digit keys 1 to 9 in a row and puts 0 after 9, so 0 needs its own case
    // below. The cast relies on Key::Num1 to Num9 being consecutive too: scancode 4 gives Num1 +
    // 3.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) {
        return static_cast<Key>(static_cast<int>(Key::Num1) + (s - SDL_SCANCODE_1));
    }
    if (s == SDL_SCANCODE_0) {
        return Key::Num0;
    }
    return Key::Count;
}

// SDL counts the middle button before the right one, so the indices can't be had by subtracting
// one. Side buttons give -1, which handle() ignores.
int mouseButtonOf(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

float axis(SDL_GameController* c, SDL_GameControllerAxis a) {
    // SDL axes run from -32768 to 32767, so the lowest reading comes out just under -1 and needs
    // the clamp.
    float v = static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f;
    v = std::clamp(v, -1.0f, 1.0f);
    // A small dead zone: resting sticks rarely read exactly zero.
    return std::fabs(v) < 0.08f ? 0.0f : v;
}
} // namespace

// Takes the first attached device that SDL knows as a game controller. If SDL also announces that
// device by an event, openController() ignores it because one is already held.
SdlInput::SdlInput() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_IsGameController(i)) {
            openController(i);
            break;
        }
    }
}

SdlInput::~SdlInput() {
    if (m_controller) {
        SDL_GameControllerClose(m_controller);
    }
}

// The scale is drawable pixels per window unit: a 1280 wide window with a 2560 wide drawable gives
// 2. A window without size gets 1 instead of a division by zero.
void SdlInput::setScreen(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
    m_scaleX = windowWidth > 0 ? static_cast<float>(drawableWidth) / static_cast<float>(windowWidth)
                               : 1.0f;
    m_scaleY = windowHeight > 0
                   ? static_cast<float>(drawableHeight) / static_cast<float>(windowHeight)
                   : 1.0f;
    m_drawableW = drawableWidth;
    m_drawableH = drawableHeight;
}

// Flips y, as SDL counts from the top: with a scale of 2 and a drawable 1440 high, window y 100
// becomes 1440 - 200 = 1240.
Vec2 SdlInput::toPixels(float windowX, float windowY) const {
    return {windowX * m_scaleX, static_cast<float>(m_drawableH) - windowY * m_scaleY};
}

void SdlInput::openController(int deviceIndex) {
    if (m_controller) {
        return;
    }
    m_controller = SDL_GameControllerOpen(deviceIndex);
    if (m_controller) {
        // The device index is only a place in the current list and can shift; the instance id
        // stays with the device, and the removal event carries it.
        m_controllerId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_controller));
        platform::Log::info(std::string("controller connected: ") +
                            SDL_GameControllerName(m_controller));
    }
}

void SdlInput::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // SDL repeats key-down events while a key is held; only the real press goes through.
        if (e.key.repeat) {
            break;
        }
        Key k = keyOf(e.key.keysym.scancode);
        if (k != Key::Count) {
            Input::feedKey(k, e.type == SDL_KEYDOWN);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) {
            break; // touches arrive as finger events
        }
        m_mouse = toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        Input::feedMouseMove(m_mouse);
        if (m_mouseTouch) {
            Input::feedTouch(0, m_mouse);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) {
            break;
        }
        int b = mouseButtonOf(e.button.button);
        if (b < 0) {
            break;
        }
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        m_mouse = toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        // The position goes first, so the press is not taken at the place of the last motion
        // event.
        Input::feedMouseMove(m_mouse);
        Input::feedMouseButton(b, down);
        if (b == 0) {
            // The mouse stands in for one finger while its button is held.
            m_mouseTouch = down;
            if (down) {
                Input::feedTouch(0, m_mouse);
            } else {
                Input::feedTouchEnd(0);
            }
        } else if (b == 1) {
            m_rightDrag = down;
            m_rightStart = m_mouse;
        }
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // SDL gives finger positions as fractions of the window from its top left, so toPixels()
        // does not fit here. At a drawable height of 1000, y 0.25 becomes 750.
        Vec2 p{e.tfinger.x * static_cast<float>(m_drawableW),
               (1.0f - e.tfinger.y) * static_cast<float>(m_drawableH)};
        auto fid = static_cast<std::int64_t>(e.tfinger.fingerId);
        auto it = m_fingers.find(fid);
        if (e.type == SDL_FINGERUP) {
            // A finger unknown here, such as one forgotten by releaseAll(), has no touch to end.
            if (it != m_fingers.end()) {
                Input::feedTouch(it->second, p);
                Input::feedTouchEnd(it->second);
                m_fingers.erase(it);
            }
            break;
        }
        // Motion can start a touch as well as a press. Each new one takes the next number from
        // m_nextFinger, which is not wound back here.
        if (it == m_fingers.end()) {
            it = m_fingers.emplace(fid, m_nextFinger++).first;
        }
        Input::feedTouch(it->second, p);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // For this event "which" is a device index; for the removal below it is an instance id.
        openController(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (m_controller && e.cdevice.which == m_controllerId) {
            SDL_GameControllerClose(m_controller);
            m_controller = nullptr;
            m_controllerId = -1;
            platform::Log::info("controller disconnected");
            // Another one may still be plugged in.
            for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                if (SDL_IsGameController(i)) {
                    openController(i);
                    break;
                }
            }
        }
        break;
    default:
        break;
    }
}

void SdlInput::update(float dt) {
    Input::feedScreenSize({static_cast<float>(m_drawableW), static_cast<float>(m_drawableH)});

    // Tilt: Q and E lean the device left and right (easing in and back), or drag with the right
    // mouse button, a quarter of the window's width for a full tilt.
    float target = (Input::key(Key::E) ? 1.0f : 0.0f) - (Input::key(Key::Q) ? 1.0f : 0.0f);
    // Covers a share of the remaining way: at 60 frames a second, 5% per frame. The upper limit
    // keeps a long frame from overshooting the target.
    float step = std::clamp(dt * 3.0f, 0.0f, 1.0f);
    m_keyTilt += (target - m_keyTilt) * step;
    Vec2 tilt{m_keyTilt, 0};
    if (m_rightDrag && m_drawableW > 0) {
        // Both directions use the width, so equal drags tilt equally: at 1600 pixels the span is
        // 400, and dragging 200 adds 0.5.
        float span = static_cast<float>(m_drawableW) / 4;
        tilt.x += (m_mouse.x - m_rightStart.x) / span;
        tilt.y += (m_mouse.y - m_rightStart.y) / span;
    }
    // Clamped after adding, so keys and drag together can't exceed a full tilt.
    tilt.x = std::clamp(tilt.x, -1.0f, 1.0f);
    tilt.y = std::clamp(tilt.y, -1.0f, 1.0f);
    Input::feedTilt(tilt);

    platform::GamepadState pad;
    if (m_controller) {
        pad.connected = true;
        pad.leftX = axis(m_controller, SDL_CONTROLLER_AXIS_LEFTX);
        pad.leftY = -axis(m_controller, SDL_CONTROLLER_AXIS_LEFTY); // up is positive
        pad.leftTrigger = std::max(0.0f, axis(m_controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        pad.rightTrigger = std::max(0.0f, axis(m_controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        pad.buttonA = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_A) != 0;
        pad.buttonB = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_B) != 0;
        pad.buttonX = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_X) != 0;
        pad.buttonY = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_Y) != 0;
        pad.start = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_START) != 0;
        pad.dpadUp = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
        pad.dpadDown =
            SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
        pad.dpadLeft =
            SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
        pad.dpadRight =
            SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
        pad.leftShoulder =
            SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) != 0;
        pad.rightShoulder =
            SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) != 0;
        pad.back = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_BACK) != 0;
    }
    Input::feedGamepad(pad);
}

// Goes through Input's own state, so releases are fed only for keys and buttons it reports as
// down. The key tilt is not reset; update() eases it back once Q and E are up.
void SdlInput::releaseAll() {
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        if (Input::key(static_cast<Key>(k))) {
            Input::feedKey(static_cast<Key>(k), false);
        }
    }
    for (int b = 0; b < 3; ++b) {
        if (Input::mouseButton(b)) {
            Input::feedMouseButton(b, false);
        }
    }
    Input::feedTouchCancelAll();
    // With this cleared, further mouse motion no longer feeds finger 0 until the left button is
    // pressed again.
    m_mouseTouch = false;
    m_fingers.clear();
    m_rightDrag = false;
}

} // namespace carpark::desktop
