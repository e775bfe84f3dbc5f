/*
 * Offers buttons two small tools: one switches its own object on or off, the other turns a press
 * and its release into two lists of bindings. In the second, m_held pairs the calls, so onUp runs
 * at most once per press.
 */
#include "menus/page_switch.h"

namespace carpark {

void PageSwitch::describe(platform::TypeBuilder<PageSwitch>& t) {
    t.handler("Show", &PageSwitch::Show).handler("Hide", &PageSwitch::Hide);
}

void PageSwitch::Show() {
    object().setActive(true);
}

void PageSwitch::Hide() {
    object().setActive(false);
}

void HoldButton::describe(platform::TypeBuilder<HoldButton>& t) {
    t.field("onDown", &HoldButton::onDown).field("onUp", &HoldButton::onUp);
}

void HoldButton::onPointerDown(const platform::PointerEvent& e) {
    (void)e;
    // Set before the bindings run, so if one of them disables this object, onDisable still sees a
    // press to release.
    m_held = true;
    for (const platform::Binding& b : onDown) {
        b.invoke();
    }
}

void HoldButton::onPointerUp(const platform::PointerEvent& e) {
    (void)e;
    if (!m_held) {
        return;
    }
    // Cleared before the bindings run, so an onUp action that disables the object does not run the
    // list again through onDisable.
    m_held = false;
    for (const platform::Binding& b : onUp) {
        b.invoke();
    }
}

void HoldButton::onDisable() {
    // A page closed under a held finger must not leave the action running.
    onPointerUp({});
}

} // namespace carpark
