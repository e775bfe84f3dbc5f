/*
 * Collects raw input through the feed functions and turns it into one consistent snapshot per
 * frame, kept in a single process-wide state that the read accessors look at. Key, mouse and touch
 * events wait in a queue until Input::beginFrame applies them in order; an event that would be a
 * second edge for its key, button or touch goes back to the queue for the next frame. Tilt,
 * gamepad and screen size skip the queue, so the last value fed before a frame wins. Once the
 * queue is applied, touch phases are worked out, and from them or from the mouse come the frame's
 * pointer events.
 */
#include "platform/input.h"

#include <algorithm>
#include <string>

namespace platform {
namespace {

constexpr int kMouseButtons = 3;
constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Count);

// Fields a kind does not use hold filler, such as index 0 for a mouse move. Key and button indexes
// are range-checked by the feed functions before queueing, because apply() uses them as array
// indexes without another check.
struct FedEvent {
    enum class Kind : std::uint8_t { Key, MouseMove, MouseButton, Touch, TouchEnd, TouchCancel };
    Kind kind;
    int index = 0; // key, button or touch id
    bool down = false;
    Vec2 position;
};

// A touch across frames. isNew holds only for the frame the touch began in; an ended slot stays
// readable for the rest of its frame and is erased by the next beginFrame.
struct TouchSlot {
    Touch touch;
    Vec2 lastFramePosition;
    bool isNew = false;
    bool ended = false;
    bool canceled = false;
};

struct InputState {
    std::array<bool, kKeyCount> keys{};
    std::array<bool, kKeyCount> keysDown{};
    std::array<bool, kKeyCount> keysUp{};
    Vec2 mouse;
    Vec2 mouseDelta;
    std::array<bool, kMouseButtons> buttons{};
    std::array<bool, kMouseButtons> buttonsDown{};
    std::array<bool, kMouseButtons> buttonsUp{};
    std::vector<TouchSlot> touches;
    std::vector<Touch> touchView; // what touch(i) hands out
    std::vector<PointerEvent> pointerEvents;
    Vec2 tilt;
    GamepadState gamepad;
    GamepadState previousGamepad;
    Vec2 screen{1280, 720};

    // Input waiting for the next beginFrame. The fields above change only there, so readers see
    // the same values throughout a frame.
    std::vector<FedEvent> queue;
    Vec2 pendingTilt;
    GamepadState pendingGamepad;
    Vec2 pendingScreen{1280, 720};
};

// Built on first use, so it is ready even if a static initialiser elsewhere calls into Input.
InputState& state() {
    static InputState s;
    return s;
}

// The pointer goes into s.touches, so it must not be kept across a push_back or erase.
TouchSlot* findTouch(InputState& s, int id) {
    for (TouchSlot& t : s.touches) {
        if (t.touch.id == id) {
            return &t;
        }
    }
    return nullptr;
}

// Applies one fed event; false when it would be a second edge on its channel this frame and
// must wait for the next frame.
bool apply(InputState& s, const FedEvent& e, std::array<bool, kKeyCount>& keyEdge,
           std::array<bool, kMouseButtons>& buttonEdge) {
    switch (e.kind) {
    case FedEvent::Kind::Key: {
        auto k = static_cast<std::size_t>(e.index);
        // Tested before the edge limit, so a repeated key-down after this frame's press is
        // swallowed instead of being deferred.
        if (s.keys[k] == e.down) {
            return true; // a repeat, no edge
        }
        if (keyEdge[k]) {
            return false;
        }
        keyEdge[k] = true;
        s.keys[k] = e.down;
        (e.down ? s.keysDown : s.keysUp)[k] = true;
        return true;
    }
    case FedEvent::Kind::MouseMove:
        // Sums every move of the frame: from (0,0) to (5,0) and then to (5,3) leaves a delta of
        // (5,3).
        s.mouseDelta = s.mouseDelta + (e.position - s.mouse);
        s.mouse = e.position;
        return true;
    case FedEvent::Kind::MouseButton: {
        auto b = static_cast<std::size_t>(e.index);
        if (s.buttons[b] == e.down) {
            return true;
        }
        // A click and release fed together are split here: the press applies now and the release
        // waits a frame.
        if (buttonEdge[b]) {
            return false;
        }
        buttonEdge[b] = true;
        s.buttons[b] = e.down;
        (e.down ? s.buttonsDown : s.buttonsUp)[b] = true;
        return true;
    }
    case FedEvent::Kind::Touch: {
        TouchSlot* t = findTouch(s, e.index);
        if (t && t->ended) {
            return false; // the id comes back as a new touch next frame
        }
        if (!t) {
            TouchSlot slot;
            slot.touch.id = e.index;
            slot.touch.position = e.position;
            slot.lastFramePosition = e.position;
            slot.isNew = true;
            s.touches.push_back(slot);
            return true;
        }
        // A move in the frame the touch began only shifts where it begins: begun at (10,10) and
        // moved to (12,10), it reads as Began at (12,10) with no delta.
        t->touch.position = e.position;
        return true;
    }
    case FedEvent::Kind::TouchEnd:
    case FedEvent::Kind::TouchCancel: {
        TouchSlot* t = findTouch(s, e.index);
        if (!t || t->ended) {
            return true; // nothing to end
        }
        // The next beginFrame clears isNew before it applies the queue, so the deferred end goes
        // through then.
        if (t->isNew) {
            return false; // let the touch be seen as begun for one frame first
        }
        t->ended = true;
        t->canceled = e.kind == FedEvent::Kind::TouchCancel;
        return true;
    }
    }
    return true;
}

// Needs the phases and deltas of this frame, so beginFrame calls it last.
void buildPointerEvents(InputState& s) {
    s.pointerEvents.clear();
    // Looks at the touches, not at the events made from them: a finger resting still yields no
    // event but keeps the mouse silent all the same.
    bool anyTouch = !s.touches.empty();
    for (const TouchSlot& t : s.touches) {
        PointerEvent e;
        e.pointerId = t.touch.id;
        e.position = t.touch.position;
        e.delta = t.touch.deltaPosition;
        switch (t.touch.phase) {
        case TouchPhase::Began:
            e.kind = PointerEvent::Kind::Down;
            break;
        case TouchPhase::Moved:
            e.kind = PointerEvent::Kind::Drag;
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            e.kind = PointerEvent::Kind::Up;
            break;
        case TouchPhase::Stationary:
            // Continues the for loop, skipping the push_back below.
            continue;
        }
        s.pointerEvents.push_back(e);
    }
    if (anyTouch) {
        return;
    }
    PointerEvent m;
    m.pointerId = PointerEvent::kMousePointer;
    m.position = s.mouse;
    m.delta = s.mouseDelta;
    // The mouse gives at most one event a frame. Down and Up cannot both be set, since a button
    // gets one edge per frame, and movement in such a frame travels as that event's delta instead
    // of a separate Drag.
    if (s.buttonsDown[0]) {
        m.kind = PointerEvent::Kind::Down;
        s.pointerEvents.push_back(m);
    } else if (s.buttonsUp[0]) {
        m.kind = PointerEvent::Kind::Up;
        s.pointerEvents.push_back(m);
    } else if (s.buttons[0] && (s.mouseDelta.x != 0 || s.mouseDelta.y != 0)) {
        m.kind = PointerEvent::Kind::Drag;
        s.pointerEvents.push_back(m);
    }
}

bool validButton(int button) {
    return button >= 0 && button < kMouseButtons;
}
// Key::Count, which marks an empty binding slot, fails this test and so reads as not pressed.
bool validKey(Key k) {
    return static_cast<std::size_t>(k) < kKeyCount;
}

} // namespace

namespace {
// The table is indexed by the value of Key, so a new key needs its row at the same position. A
// forgotten row still compiles: the later names shift and the last entry is left empty.
struct KeyNames {
    std::string_view name;
    std::string_view label;
};
// In Key order.
constexpr std::array<KeyNames, kKeyCount> kKeyNames{{
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"W", "W"},
    {"A", "A"},
    {"S", "S"},
    {"D", "D"},
    {"Space", "Space"},
    {"Escape", "Esc"},
    {"Enter", "Enter"},
    {"C", "C"},
    {"P", "P"},
    {"R", "R"},
    {"Q", "Q"},
    {"E", "E"},
    {"Tab", "Tab"},
    {"H", "H"},
    {"B", "B"},
    {"F", "F"},
    {"G", "G"},
    {"I", "I"},
    {"J", "J"},
    {"K", "K"},
    {"L", "L"},
    {"M", "M"},
    {"N", "N"},
    {"O", "O"},
    {"T", "T"},
    {"U", "U"},
    {"V", "V"},
    {"X", "X"},
    {"Y", "Y"},
    {"Z", "Z"},
    {"Num0", "0"},
    {"Num1", "1"},
    {"Num2", "2"},
    {"Num3", "3"},
    {"Num4", "4"},
    {"Num5", "5"},
    {"Num6", "6"},
    {"Num7", "7"},
    {"Num8", "8"},
    {"Num9", "9"},
    {"LeftShift", "Left Shift"},
    {"RightShift", "Right Shift"},
    {"LeftCtrl", "Left Ctrl"},
    {"RightCtrl", "Right Ctrl"},
    {"LeftAlt", "Left Alt"},
    {"RightAlt", "Right Alt"},
    {"Backspace", "Backspace"},
    {"Delete", "Delete"},
}};
} // namespace

// Matches the script name exactly, including case: "LeftShift" is found, the label "Left Shift" is
// not.
Key keyFromName(std::string_view name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (kKeyNames[i].name == name) {
            return static_cast<Key>(i);
        }
    }
    return Key::Count;
}

std::string_view keyName(Key k) {
    return validKey(k) ? kKeyNames[static_cast<std::size_t>(k)].name : std::string_view{};
}

std::string_view keyLabel(Key k) {
    return validKey(k) ? kKeyNames[static_cast<std::size_t>(k)].label : std::string_view{"-"};
}

bool Input::key(Key k) {
    return validKey(k) && state().keys[static_cast<std::size_t>(k)];
}
bool Input::keyDown(Key k) {
    return validKey(k) && state().keysDown[static_cast<std::size_t>(k)];
}
bool Input::keyUp(Key k) {
    return validKey(k) && state().keysUp[static_cast<std::size_t>(k)];
}

int Input::touchCount() {
    return static_cast<int>(state().touchView.size());
}

// The reference points into touchView, which beginFrame clears and refills, so copy the Touch to
// keep it longer. The fallback has id 0, which a real touch may have too; compare the index with
// touchCount() to tell them apart.
const Touch& Input::touch(int index) {
    static const Touch kNone{0, {}, {}, TouchPhase::Stationary};
    const auto& v = state().touchView;
    if (index < 0 || static_cast<std::size_t>(index) >= v.size()) {
        return kNone;
    }
    return v[static_cast<std::size_t>(index)];
}

Vec2 Input::mousePosition() {
    return state().mouse;
}
Vec2 Input::mouseDelta() {
    return state().mouseDelta;
}
bool Input::mouseButton(int b) {
    return validButton(b) && state().buttons[static_cast<std::size_t>(b)];
}
bool Input::mouseButtonDown(int b) {
    return validButton(b) && state().buttonsDown[static_cast<std::size_t>(b)];
}
bool Input::mouseButtonUp(int b) {
    return validButton(b) && state().buttonsUp[static_cast<std::size_t>(b)];
}

// Mouse axes scale the frame's delta, so 20 pixels read as 2.0, and they are not limited to -1..1.
float Input::axis(std::string_view name) {
    InputState& s = state();
    auto held = [&](Key a, Key b) { return key(a) || key(b); };
    if (name == "Mouse X") {
        return s.mouseDelta.x * kMouseAxisScale;
    }
    if (name == "Mouse Y") {
        return s.mouseDelta.y * kMouseAxisScale;
    }
    if (name == "Horizontal") {
        // Opposite directions cancel to 0, while Right and D together still give 1.
        return (held(Key::Right, Key::D) ? 1.0f : 0.0f) - (held(Key::Left, Key::A) ? 1.0f : 0.0f);
    }
    if (name == "Vertical") {
        return (held(Key::Up, Key::W) ? 1.0f : 0.0f) - (held(Key::Down, Key::S) ? 1.0f : 0.0f);
    }
    return 0;
}

Vec2 Input::tilt() {
    return state().tilt;
}
const GamepadState& Input::gamepad() {
    return state().gamepad;
}
const GamepadState& Input::previousGamepad() {
    return state().previousGamepad;
}
Vec2 Input::screenSize() {
    return state().screen;
}
const std::vector<PointerEvent>& Input::pointerEvents() {
    return state().pointerEvents;
}

void Input::feedKey(Key k, bool down) {
    if (validKey(k)) {
        state().queue.push_back({FedEvent::Kind::Key, static_cast<int>(k), down, {}});
    }
}
void Input::feedMouseMove(Vec2 position) {
    state().queue.push_back({FedEvent::Kind::MouseMove, 0, false, position});
}
void Input::feedMouseButton(int button, bool down) {
    if (validButton(button)) {
        state().queue.push_back({FedEvent::Kind::MouseButton, button, down, {}});
    }
}
void Input::feedTouch(int id, Vec2 position) {
    state().queue.push_back({FedEvent::Kind::Touch, id, true, position});
}
void Input::feedTouchEnd(int id) {
    state().queue.push_back({FedEvent::Kind::TouchEnd, id, false, {}});
}
// Queues cancels instead of ending touches at once, so events already waiting apply first. A touch
// that is still only queued reads as Began for one frame and Canceled on the next.
void Input::feedTouchCancelAll() {
    InputState& s = state();
    // Every touch known now or begun by an event still waiting.
    std::vector<int> ids;
    for (const TouchSlot& t : s.touches) {
        ids.push_back(t.touch.id);
    }
    for (const FedEvent& e : s.queue) {
        if (e.kind == FedEvent::Kind::Touch &&
            std::find(ids.begin(), ids.end(), e.index) == ids.end()) {
            ids.push_back(e.index);
        }
    }
    for (int id : ids) {
        s.queue.push_back({FedEvent::Kind::TouchCancel, id, false, {}});
    }
}
void Input::feedTilt(Vec2 tilt) {
    state().pendingTilt = {clampf(tilt.x, -1, 1), clampf(tilt.y, -1, 1)};
}
void Input::feedGamepad(const GamepadState& g) {
    state().pendingGamepad = g;
}
void Input::feedScreenSize(Vec2 size) {
    // A minimised window reports 0; keep the layout finite.
    state().pendingScreen = {std::max(size.x, 1.0f), std::max(size.y, 1.0f)};
}

// The order matters: last frame's edges and ended touches go first, then the queue is applied,
// then phases and pointer events are derived from the result.
void Input::beginFrame() {
    InputState& s = state();
    s.keysDown.fill(false);
    s.keysUp.fill(false);
    s.buttonsDown.fill(false);
    s.buttonsUp.fill(false);
    s.mouseDelta = {};
    // Has to come before the queue is applied, so that a reused id finds no old slot and begins as
    // a new touch.
    std::erase_if(s.touches, [](const TouchSlot& t) { return t.ended; });
    for (TouchSlot& t : s.touches) {
        // Taken before this frame's moves; afterwards it would equal the new position and every
        // delta would be zero.
        t.lastFramePosition = t.touch.position;
        t.isNew = false;
    }
    s.tilt = s.pendingTilt;
    // Saved before the new state overwrites it. In the other order both would be equal and
    // Bindings::pressed would never see a controller press.
    s.previousGamepad = s.gamepad;
    s.gamepad = s.pendingGamepad;
    s.screen = s.pendingScreen;

    std::array<bool, kKeyCount> keyEdge{};
    std::array<bool, kMouseButtons> buttonEdge{};
    std::vector<FedEvent> deferred;
    // Channels that have a waiting event: one per key, one per touch id, and a single one for all
    // mouse events, so a deferred release also holds back later moves and happens where the
    // pointer was.
    std::array<bool, kKeyCount> keyBlocked{};
    bool mouseBlocked = false;
    std::vector<int> blockedTouches;
    std::vector<FedEvent> queue;
    queue.swap(s.queue);
    for (const FedEvent& e : queue) {
        // Once one event of a channel waits, the later ones wait behind it, in order.
        bool blocked = false;
        switch (e.kind) {
        case FedEvent::Kind::Key:
            blocked = keyBlocked[static_cast<std::size_t>(e.index)];
            break;
        case FedEvent::Kind::MouseMove:
        case FedEvent::Kind::MouseButton:
            blocked = mouseBlocked;
            break;
        default:
            blocked = std::find(blockedTouches.begin(), blockedTouches.end(), e.index) !=
                      blockedTouches.end();
            break;
        }
        // For down, up, down on one key in one frame, the first applies, the up is refused by
        // apply(), and the last down is blocked behind it. The next frame applies the up and the
        // one after that the down.
        if (!blocked && apply(s, e, keyEdge, buttonEdge)) {
            continue;
        }
        deferred.push_back(e);
        if (e.kind == FedEvent::Kind::Key) {
            keyBlocked[static_cast<std::size_t>(e.index)] = true;
        } else if (e.kind == FedEvent::Kind::MouseMove || e.kind == FedEvent::Kind::MouseButton) {
            mouseBlocked = true;
        } else {
            blockedTouches.push_back(e.index);
        }
    }
    // Deferred events become the front of the queue, and whatever is fed later is appended behind
    // them.
    s.queue = std::move(deferred);

    s.touchView.clear();
    for (TouchSlot& t : s.touches) {
        // A new touch may have moved since it was created this frame, so its delta is forced to
        // zero.
        t.touch.deltaPosition = t.isNew ? Vec2{} : t.touch.position - t.lastFramePosition;
        if (t.isNew) {
            t.touch.phase = TouchPhase::Began;
        } else if (t.ended) {
            // Checked before movement, so a touch that moves and ends in one frame reads as Ended
            // and still carries its delta.
            t.touch.phase = t.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
        } else if (t.touch.deltaPosition.x != 0 || t.touch.deltaPosition.y != 0) {
            t.touch.phase = TouchPhase::Moved;
        } else {
            t.touch.phase = TouchPhase::Stationary;
        }
        s.touchView.push_back(t.touch);
    }
    buildPointerEvents(s);
}

// Drops queued events and pending values as well, and the screen size returns to its default until
// it is fed again.
void Input::reset() {
    state() = InputState{};
}

} // namespace platform
