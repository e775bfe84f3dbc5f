#pragma once
// Input state of the current frame. The desktop front end and the headless script runner both
// write it through the same feed functions, so scripted input reaches the same code paths.
// Fed events wait until the next Input::beginFrame (the frame's input pass), and every edge
// lasts at least one frame: a key pressed and released between two frames reads as down for
// one frame and up on the next, so no press is lost to a fast tap.
#include "platform/engine_system.h"
#include "platform/math.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

enum class Key : std::uint8_t {
    Up,
    Down,
    Left,
    Right,
    W,
    A,
    S,
    D,
    Space,
    Escape,
    Enter,
    C,
    P,
    R,
    Q,
    E,
    Tab,
    H,
    // Keys for the player's own bindings; the menus never read them.
    B,
    F,
    G,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    T,
    U,
    V,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    Backspace,
    Delete,
    Count
};
/// Key by its script name ("Up", "W", "Space", "Num1", "LeftShift" ...), or Key::Count.
Key keyFromName(std::string_view name);
/// The script name of a key ("" for Key::Count).
std::string_view keyName(Key k);
/// The key as a player reads it on the remapping page ("Up", "W", "Left Shift", "1").
std::string_view keyLabel(Key k);

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int id = 0;
    Vec2 position;      // pixels from the bottom-left of the window
    Vec2 deltaPosition; // movement since the last frame, pixels
    TouchPhase phase = TouchPhase::Began;
};

/// Game-controller state, axes in -1..1, triggers in 0..1.
struct GamepadState {
    bool connected = false;
    float leftX = 0, leftY = 0, leftTrigger = 0, rightTrigger = 0;
    bool buttonA = false, buttonB = false, buttonX = false, buttonY = false, start = false;
    bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
    bool leftShoulder = false, rightShoulder = false, back = false;
};

/// What a player does in a level, each bound to keys and a controller control.
enum class Action : std::uint8_t {
    Drive,
    Reverse,
    SteerLeft,
    SteerRight,
    Handbrake,
    Camera,
    Pause,
    Count
};
inline constexpr std::size_t kActionCount = static_cast<std::size_t>(Action::Count);
/// Stored name of an action ("Drive", "SteerLeft" ...), and the reverse (Action::Count when
/// unknown).
std::string_view actionName(Action a);
Action actionFromName(std::string_view name);
/// The action as the settings pages show it ("Steer left").
std::string_view actionLabel(Action a);

/// A controller button, trigger or stick direction an action can be bound to.
enum class PadControl : std::uint8_t {
    None,
    A,
    B,
    X,
    Y,
    Start,
    Back,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    StickLeft,
    StickRight,
    StickUp,
    StickDown,
    Count
};
/// Stored name ("RightTrigger" ...) and the reverse (PadControl::Count when unknown; "None" is
/// PadControl::None).
std::string_view padControlName(PadControl c);
PadControl padControlFromName(std::string_view name);
/// How the remapping page shows it ("Right trigger", "Stick left", "-" for None).
std::string_view padControlLabel(PadControl c);
/// How far a control is pushed in a controller state, 0..1 (buttons 0 or 1; a stick direction
/// under its dead zone reads 0).
float padControlValue(const GamepadState& pad, PadControl c);

/// The keys and the controller control of one action. A key slot may be Key::Count (empty).
struct ActionBinding {
    std::array<Key, 2> keys{Key::Count, Key::Count};
    PadControl pad = PadControl::None;
    friend bool operator==(const ActionBinding&, const ActionBinding&) = default;
};

/// Every action's binding, indexed by Action.
using BindingTable = std::array<ActionBinding, kActionCount>;

/// The player's bindings, process-wide: what the cars and level controllers read.
class Bindings {
  public:
    /// Arrows and WASD, Space for the handbrake, C for the camera, P to pause; the triggers,
    /// left stick, B, Y and Start on a controller.
    static const BindingTable& defaults();
    static const BindingTable& table();
    static void setTable(const BindingTable& table);
    static const ActionBinding& of(Action a);
    /// A key bound to an action held, or its controller control pushed past half.
    static bool held(Action a);
    /// Pressed this frame: one of its keys went down, or its control crossed half way.
    static bool pressed(Action a);
    /// How far the action's controller control is pushed, 0..1 (0 without a controller).
    static float padValue(Action a);
    /// The action a key is bound to (other than `except`), or Action::Count.
    static Action actionOfKey(const BindingTable& table, Key k, Action except = Action::Count);
    /// The action a controller control is bound to (other than `except`), or Action::Count.
    static Action actionOfPad(const BindingTable& table, PadControl c,
                              Action except = Action::Count);
    /// What a key does that no binding may take ("the menus' back", "the horn"), or empty.
    static std::string_view reservedUse(Key k);
    /// The same for a controller control: Back cancels a rebinding.
    static std::string_view reservedUse(PadControl c);
};


/// One pointer event of this frame: a touch or the left mouse button going down, dragging
/// (moving while down) or going up.
struct PointerEvent {
    enum class Kind : std::uint8_t { Down, Drag, Up };
    Kind kind = Kind::Down;
    /// The touch id, or kMousePointer for the mouse.
    int pointerId = 0;
    static constexpr int kMousePointer = -1;
    Vec2 position; // window pixels from the bottom-left
    Vec2 delta;    // movement since the last frame, pixels
    /// Set by the UI pass: the pointer is over a UI element that takes pointer input.
    bool overUi = false;
};

/// Implemented by components that take pointer events (as a second base next to Component).
/// A UI element (an object with a UiRect under a Canvas) hears the events of the pointers
/// pressed on it, when it is the topmost element there; any other component hears every
/// pointer event of the frame, as a GUI-event listener does.
class PointerHandler {
  public:
    virtual ~PointerHandler() = default;
    virtual void onPointerDown(const PointerEvent& e) { (void)e; }
    virtual void onDrag(const PointerEvent& e) { (void)e; }
    virtual void onPointerUp(const PointerEvent& e) { (void)e; }
};

class Input {
  public:
    static bool key(Key k);
    static bool keyDown(Key k); // pressed this frame
    static bool keyUp(Key k);   // released this frame
    /// Touches of this frame in the order they began, including those that ended this frame.
    static int touchCount();
    /// Touch by index 0..touchCount()-1; an out-of-range index reads as a still touch at 0,0.
    static const Touch& touch(int index);
    /// Mouse position in pixels from the bottom-left of the window.
    static Vec2 mousePosition();
    /// Mouse movement since the last frame, pixels.
    static Vec2 mouseDelta();
    static bool mouseButton(int button);
    static bool mouseButtonDown(int button);
    static bool mouseButtonUp(int button);
    /// "Mouse X" / "Mouse Y": mouse movement this frame × kMouseAxisScale per pixel, as a look
    /// axis. "Horizontal" / "Vertical": -1, 0 or 1 from the arrow and WASD keys. Unknown
    /// names read 0.
    static float axis(std::string_view name);
    static constexpr float kMouseAxisScale = 0.1f;
    /// Device tilt in -1..1 (x: left/right); emulated on desktop.
    static Vec2 tilt();
    static const GamepadState& gamepad();
    /// The game controller as it was in the previous frame, to tell presses from holds.
    static const GamepadState& previousGamepad();
    /// Window size in pixels (1280×720 until the front end says otherwise).
    static Vec2 screenSize();
    /// This frame's pointer events, touches first (in touch order), then the left mouse
    /// button. The mouse is left out while touches are present, so a front end that also
    /// reports the mouse as a touch does not press twice. Valid until the next beginFrame.
    static const std::vector<PointerEvent>& pointerEvents();

    // Feed, called by the front end or the script runner before the frame's input pass.
    static void feedKey(Key k, bool down);
    static void feedMouseMove(Vec2 position);
    static void feedMouseButton(int button, bool down);
    /// A touch moving to position (Began when new, Moved after); feedTouchEnd ends it.
    static void feedTouch(int id, Vec2 position);
    static void feedTouchEnd(int id);
    /// Ends every touch as Canceled (the window lost focus).
    static void feedTouchCancelAll();
    static void feedTilt(Vec2 tilt);
    static void feedGamepad(const GamepadState& state);
    static void feedScreenSize(Vec2 size);
    /// Rolls the state over to a new frame: fed events apply, edges of the last frame clear,
    /// deltas and phases update.
    static void beginFrame();
    /// Forgets everything (tests, scene-independent).
    static void reset();
};

/// The frame's input pass: calls Input::beginFrame at the start of every frame. Add it before
/// the systems that read input.
class InputSystem : public EngineSystem {
  public:
    void beginFrame() override { Input::beginFrame(); }
};

} // namespace platform
