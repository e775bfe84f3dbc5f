/*
 * Immediate-mode GUI: a pass turns the frame's pointer events into held pointers and releases,
 * which buttons and sliders then test against their rectangles while each widget call appends a
 * command. Held pointers outlive the pass; commands and releases last until the next one begins.
 */
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/time.h"
#include "platform/ui.h"

#include <algorithm>

namespace platform {
namespace {

struct Held {
    int pointerId;
    Vec2 down;    // window pixels, origin top-left
    Vec2 current; // the same
};

struct Release {
    Vec2 down;
    Vec2 up;
};

struct GuiState {
    std::vector<Gui::Command> commands;
    std::vector<Held> held;
    std::vector<Release> releases; // this pass's
    long passFrame = -1;
};

GuiState& gui() {
    static GuiState s;
    return s;
}

// Flips y: on a screen 600 high, 100 becomes 500.
Vec2 topLeft(Vec2 windowPoint) {
    return {windowPoint.x, Input::screenSize().y - windowPoint.y};
}

// Without a UI system nobody starts the passes; start one on the first call of each frame so
// the commands never pile up.
void ensurePass() {
    // A second pass in the same frame would drop the commands and releases gathered so far.
    if (Engine::exists() && Time::frameCount() != gui().passFrame) {
        Gui::beginPass();
    }
}

} // namespace

void Gui::beginPass() {
    GuiState& s = gui();
    s.commands.clear();
    s.releases.clear();
    s.passFrame = Engine::exists() ? Time::frameCount() : -1;
    for (const PointerEvent& e : Input::pointerEvents()) {
        Vec2 p = topLeft(e.position);
        auto it = std::find_if(s.held.begin(), s.held.end(),
                               [&](const Held& h) { return h.pointerId == e.pointerId; });
        switch (e.kind) {
        case PointerEvent::Kind::Down:
            // A repeated Down restarts the press, so a pointer has at most one entry; Drag and Up
            // without a Down are ignored.
            if (it != s.held.end()) {
                *it = {e.pointerId, p, p};
            } else {
                s.held.push_back({e.pointerId, p, p});
            }
            break;
        case PointerEvent::Kind::Drag:
            if (it != s.held.end()) {
                it->current = p;
            }
            break;
        case PointerEvent::Kind::Up:
            if (it != s.held.end()) {
                s.releases.push_back({it->down, p});
                s.held.erase(it);
            }
            break;
        }
    }
}

void Gui::reset() {
    gui() = GuiState{};
}

const std::vector<Gui::Command>& Gui::commands() {
    return gui().commands;
}

bool Gui::button(Rect r, std::string_view label, bool focused) {
    ensurePass();
    GuiState& s = gui();
    // Press and release must both lie inside, so sliding off before letting go cancels the click.
    bool clicked = std::any_of(s.releases.begin(), s.releases.end(), [&](const Release& rel) {
        return r.contains(rel.down) && r.contains(rel.up);
    });
    // Tests the press point only, so the button still shows as pressed while the pointer is
    // dragged outside it.
    bool pressed = std::any_of(s.held.begin(), s.held.end(),
                               [&](const Held& h) { return r.contains(h.down); });
    s.commands.push_back({Command::Button, r, std::string(label), 0, 0, 1, pressed, focused});
    return clicked;
}

void Gui::label(Rect r, std::string_view text) {
    ensurePass();
    gui().commands.push_back({Command::Label, r, std::string(text), 0, 0, 1, false, false});
}

float Gui::horizontalSlider(Rect r, float value, float lo, float hi) {
    ensurePass();
    GuiState& s = gui();
    bool grabbed = false;
    float x = 0;
    for (const Held& h : s.held) {
        if (r.contains(h.down)) {
            grabbed = true;
            x = h.current.x;
        }
    }
    // Releases still count as a grab, so the slider takes the final position in the pass where the
    // pointer lifts.
    for (const Release& rel : s.releases) {
        if (r.contains(rel.down)) {
            grabbed = true;
            x = rel.up.x;
        }
    }
    // With x 100, width 200 and range 0 to 10, a pointer at 150 gives 2.5. The width check avoids
    // dividing by zero.
    if (grabbed && r.width > 0) {
        value = lo + clamp01((x - r.x) / r.width) * (hi - lo);
    }
    // Applies without a grab too; min and max allow a reversed range.
    value = clampf(value, std::min(lo, hi), std::max(lo, hi));
    s.commands.push_back({Command::Slider, r, {}, value, lo, hi, grabbed, false});
    return value;
}

} // namespace platform
