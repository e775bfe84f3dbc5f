#include "platform/save_notice.h"

#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui.h"

#include <algorithm>

namespace platform {
namespace {

std::string& current() {
    static std::string text;
    return text;
}

} // namespace

void SaveNotice::show(std::string_view text) {
    if (current() != text) {
        Log::info("notice on screen: " + std::string(text));
    }
    current() = text;
}

bool SaveNotice::showing() {
    return !current().empty();
}

const std::string& SaveNotice::text() {
    return current();
}

void SaveNotice::dismiss() {
    current().clear();
}

bool SaveNotice::dispatchUi(bool keyFocus) {
    if (!showing()) {
        return false;
    }
    Vec2 screen = Input::screenSize();
    float width = std::min(screen.x - 40.0f, 900.0f);
    float height = std::max(90.0f, screen.y * 0.16f);
    // Below the top banner advert's strip, above the panels a menu centres. Enter, Esc, A and
    // B act on it alone while it shows, so it takes the focus ring from the button under it,
    // if there is one: as everywhere else, a mouse or touch player sees no ring.
    Gui::button({(screen.x - width) * 0.5f, screen.y * 0.1f, width, height},
                current() + "\n(tap or press Enter to close)", keyFocus);
    // Closed as every dialog is: a tap, or Enter, Esc, A or B. The keyboard's focus on the page
    // under it stays where it was, since no key reaches the page meanwhile.
    if (UiSystem::confirmPressed() || UiSystem::backPressed()) {
        dismiss();
        return true;
    }
    for (const PointerEvent& e : Input::pointerEvents()) {
        if (e.kind == PointerEvent::Kind::Up) {
            dismiss();
            break;
        }
    }
    return true;
}

} // namespace platform
