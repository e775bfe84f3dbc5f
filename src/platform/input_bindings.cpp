// The player's action bindings (declared in input.h): names, defaults, and how a bound key or
// controller control reads.
#include "platform/input.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Used for both actions and controller controls: name is matched when parsing, label is only for
// display.
struct ActionNames {
    std::string_view name;
    std::string_view label;
};
// Indexed by the value of Action, so rows must keep the enum's order.
constexpr std::array<ActionNames, kActionCount> kActionNames{{
    {"Drive", "Drive"},
    {"Reverse", "Brake / reverse"},
    {"SteerLeft", "Steer left"},
    {"SteerRight", "Steer right"},
    {"Handbrake", "Handbrake"},
    {"Camera", "Camera view"},
    {"Pause", "Pause"},
}};

// Follows the order of PadControl in the same way, with None at index 0.
constexpr std::size_t kPadCount = static_cast<std::size_t>(PadControl::Count);
constexpr std::array<ActionNames, kPadCount> kPadNames{{
    {"None", "-"},
    {"A", "A"},
    {"B", "B"},
    {"X", "X"},
    {"Y", "Y"},
    {"Start", "Start"},
    {"Back", "Back"},
    {"LeftShoulder", "Left shoulder"},
    {"RightShoulder", "Right shoulder"},
    {"LeftTrigger", "Left trigger"},
    {"RightTrigger", "Right trigger"},
    {"DpadUp", "Pad up"},
    {"DpadDown", "Pad down"},
    {"DpadLeft", "Pad left"},
    {"DpadRight", "Pad right"},
    {"StickLeft", "Stick left"},
    {"StickRight", "Stick right"},
    {"StickUp", "Stick up"},
    {"StickDown", "Stick down"},
}};

// A resting stick seldom reads exactly zero; below this it does not count.
constexpr float kStickDeadZone = 0.12f;
// Buttons read 0 or 1, so this one threshold serves them as well as triggers and sticks. The
// comparison is strict: exactly 0.5 is not held.
constexpr float kHalfWay = 0.5f;

// Key::Count as the second key leaves that slot empty.
BindingTable makeDefaults() {
    BindingTable t;
    auto set = [&](Action a, Key k1, Key k2, PadControl pad) {
        t[static_cast<std::size_t>(a)] = ActionBinding{{k1, k2}, pad};
    };
    set(Action::Drive, Key::Up, Key::W, PadControl::RightTrigger);
    set(Action::Reverse, Key::Down, Key::S, PadControl::LeftTrigger);
    set(Action::SteerLeft, Key::Left, Key::A, PadControl::StickLeft);
    set(Action::SteerRight, Key::Right, Key::D, PadControl::StickRight);
    set(Action::Handbrake, Key::Space, Key::Count, PadControl::B);
    set(Action::Camera, Key::C, Key::Count, PadControl::Y);
    set(Action::Pause, Key::P, Key::Count, PadControl::Start);
    return t;
}

// The live table starts as its own copy of the defaults, so setTable never alters what
// Bindings::defaults returns.
BindingTable& current() {
    static BindingTable t = makeDefaults();
    return t;
}

// Passes only the positive half, so each stick direction ignores its opposite. Values past the
// dead zone are not rescaled: 0.12 gives 0, 0.13 gives 0.13 and 1.2 gives 1.
float stick(float v) {
    return v > kStickDeadZone ? std::min(v, 1.0f) : 0.0f;
}

} // namespace

std::string_view actionName(Action a) {
    auto i = static_cast<std::size_t>(a);
    return i < kActionCount ? kActionNames[i].name : std::string_view{};
}

Action actionFromName(std::string_view name) {
    for (std::size_t i = 0; i < kActionCount; ++i) {
        if (kActionNames[i].name == name) {
            return static_cast<Action>(i);
        }
    }
    return Action::Count;
}

std::string_view actionLabel(Action a) {
    auto i = static_cast<std::size_t>(a);
    return i < kActionCount ? kActionNames[i].label : std::string_view{};
}

std::string_view padControlName(PadControl c) {
    auto i = static_cast<std::size_t>(c);
    return i < kPadCount ? kPadNames[i].name : std::string_view{};
}

// "None" is a valid name and returns PadControl::None; only an unknown name returns Count.
PadControl padControlFromName(std::string_view name) {
    for (std::size_t i = 0; i < kPadCount; ++i) {
        if (kPadNames[i].name == name) {
            return static_cast<PadControl>(i);
        }
    }
    return PadControl::Count;
}

std::string_view padControlLabel(PadControl c) {
    auto i = static_cast<std::size_t>(c);
    return i < kPadCount ? kPadNames[i].label : std::string_view{"-"};
}

float padControlValue(const GamepadState& pad, PadControl c) {
    // Whatever values a disconnected controller's state still holds are ignored. A button already
    // down when the controller connects therefore counts as a press, since the frame before reads
    // 0.
    if (!pad.connected) {
        return 0;
    }
    auto b = [](bool on) { return on ? 1.0f : 0.0f; };
    switch (c) {
    case PadControl::A:
        return b(pad.buttonA);
    case PadControl::B:
        return b(pad.buttonB);
    case PadControl::X:
        return b(pad.buttonX);
    case PadControl::Y:
        return b(pad.buttonY);
    case PadControl::Start:
        return b(pad.start);
    case PadControl::Back:
        return b(pad.back);
    case PadControl::LeftShoulder:
        return b(pad.leftShoulder);
    case PadControl::RightShoulder:
        return b(pad.rightShoulder);
    case PadControl::LeftTrigger:
        return std::clamp(pad.leftTrigger, 0.0f, 1.0f);
    case PadControl::RightTrigger:
        return std::clamp(pad.rightTrigger, 0.0f, 1.0f);
    case PadControl::DpadUp:
        return b(pad.dpadUp);
    case PadControl::DpadDown:
        return b(pad.dpadDown);
    case PadControl::DpadLeft:
        return b(pad.dpadLeft);
    case PadControl::DpadRight:
        return b(pad.dpadRight);
    case PadControl::StickLeft:
        // Left is negative on the axis, so the sign is flipped first: leftX of -0.6 reads 0.6 here
        // and 0 for StickRight.
        return stick(-pad.leftX);
    case PadControl::StickRight:
        return stick(pad.leftX);
    case PadControl::StickUp:
        return stick(pad.leftY);
    case PadControl::StickDown:
        return stick(-pad.leftY);
    case PadControl::None:
    case PadControl::Count:
        break;
    }
    return 0;
}

const BindingTable& Bindings::defaults() {
    static const BindingTable t = makeDefaults();
    return t;
}

const BindingTable& Bindings::table() {
    return current();
}

// Copies the table in as it is. Clashes and reserved keys are for the caller to settle beforehand,
// with actionOfKey, actionOfPad and reservedUse. References from table() or of() show the new
// bindings afterwards.
void Bindings::setTable(const BindingTable& table) {
    current() = table;
}

const ActionBinding& Bindings::of(Action a) {
    // Keeps the index inside the table: Action::Count is 7 and is cut to 6, so it reads the
    // binding of Pause.
    return current()[std::min(static_cast<std::size_t>(a), kActionCount - 1)];
}

// Empty key slots need no test here, because Input::key returns false for Key::Count.
bool Bindings::held(Action a) {
    const ActionBinding& b = of(a);
    for (Key k : b.keys) {
        if (Input::key(k)) {
            return true;
        }
    }
    return padControlValue(Input::gamepad(), b.pad) > kHalfWay;
}

// Each key counts by itself, so pressing the second bound key while the first is held is a new
// press.
bool Bindings::pressed(Action a) {
    const ActionBinding& b = of(a);
    for (Key k : b.keys) {
        if (Input::keyDown(k)) {
            return true;
        }
    }
    // Compares two frames to find the crossing: 0.4 then 0.7 is a press, 0.7 then 0.8 is only a
    // hold.
    return padControlValue(Input::gamepad(), b.pad) > kHalfWay &&
           padControlValue(Input::previousGamepad(), b.pad) <= kHalfWay;
}

// Covers the controller alone; a bound key that is held adds nothing, so callers ask held() for
// keys.
float Bindings::padValue(Action a) {
    return padControlValue(Input::gamepad(), of(a).pad);
}

// Takes the table as a parameter, so an edited copy can be checked before setTable. If several
// actions share the key, the first in Action order is returned.
Action Bindings::actionOfKey(const BindingTable& table, Key k, Action except) {
    // Without this, looking up the empty key would match the first action with a free slot, which
    // is Handbrake in the defaults.
    if (k == Key::Count) {
        return Action::Count;
    }
    for (std::size_t i = 0; i < kActionCount; ++i) {
        if (static_cast<Action>(i) != except &&
            std::find(table[i].keys.begin(), table[i].keys.end(), k) != table[i].keys.end()) {
            return static_cast<Action>(i);
        }
    }
    return Action::Count;
}

Action Bindings::actionOfPad(const BindingTable& table, PadControl c, Action except) {
    // None marks an action without a control and may appear in several rows, so it never counts as
    // a match.
    if (c == PadControl::None || c == PadControl::Count) {
        return Action::Count;
    }
    for (std::size_t i = 0; i < kActionCount; ++i) {
        if (static_cast<Action>(i) != except && table[i].pad == c) {
            return static_cast<Action>(i);
        }
    }
    return Action::Count;
}

// Only describes the conflict, as a phrase that fits into a message; refusing the key is up to the
// caller. An empty result means the key is free to bind.
std::string_view Bindings::reservedUse(Key k) {
    switch (k) {
    case Key::Escape:
        return "going back in the menus";
    case Key::Enter:
        return "pressing buttons in the menus";
    case Key::H:
        return "the horn";
    case Key::Q:
        return "leaning the tilt left";
    case Key::E:
        return "leaning the tilt right";
    default:
        return {};
    }
}

std::string_view Bindings::reservedUse(PadControl c) {
    return c == PadControl::Back ? "cancelling a new binding" : std::string_view{};
}

} // namespace platform
