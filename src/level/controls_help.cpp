#include "level/controls_help.h"

#include "level/replay_attempt.h"
#include "platform/input.h"
#include "platform/scene_object.h"
#include "platform/time.h"
#include "prefs/game_settings.h"

namespace carpark {

std::string controlsHelpText() {
    using namespace platform;
    std::string out;
    for (std::size_t i = 0; i < kActionCount; ++i) {
        const auto a = static_cast<Action>(i);
        const ActionBinding& b = Bindings::of(a);
        std::string keys;
        for (Key k : b.keys) {
            if (k != Key::Count) {
                keys += (keys.empty() ? "" : " / ") + std::string(keyLabel(k));
            }
        }
        out += std::string(actionLabel(a)) + ":  " + (keys.empty() ? "-" : keys) + "   (" +
               std::string(padControlLabel(b.pad)) + ")\n";
    }
    out += "Horn:  H      Tilt on the desktop:  Q / E\n";
    out += "Menus:  arrows, Enter, Esc   (pad or stick, A, B)";
    return out;
}

void ControlsHelp::describe(platform::TypeBuilder<ControlsHelp>& t) {
    t.required("panel", &ControlsHelp::panel)
        .required("text", &ControlsHelp::text)
        .field("showOnFirstLevel", &ControlsHelp::showOnFirstLevel)
        .handler("Open", &ControlsHelp::Open)
        .handler("Close", &ControlsHelp::Close);
}

void ControlsHelp::Open() {
    replay::recordAction(replay::Action::HelpOpen);
    platform::setText(text, controlsHelpText());
    platform::setActive(panel, true);
    if (showOnFirstLevel && !m_stoppedTime) {
        // The countdown and the car wait while the player reads.
        m_stoppedTime = true;
        platform::Time::setTimeScale(0);
    }
}

void ControlsHelp::Close() {
    replay::recordAction(replay::Action::HelpClose);
    platform::setActive(panel, false);
    if (m_stoppedTime) {
        m_stoppedTime = false;
        platform::Time::setTimeScale(1);
    }
}

void ControlsHelp::onFrame() {
    // On the first frame rather than at start, so the level controller's own start (which sets
    // the time running) has been.
    // An attempt played again opens and closes the help where its recording did.
    if (m_checkedFirst || !showOnFirstLevel || replay::playing()) {
        return;
    }
    m_checkedFirst = true;
    if (!prefs::settings().controlsHelpSeen) {
        prefs::GameSettings s = prefs::settings();
        s.controlsHelpSeen = true;
        prefs::setSettings(s);
        Open();
    }
}

void ControlsHelp::onDisable() {
    if (m_stoppedTime) {
        m_stoppedTime = false;
        platform::Time::setTimeScale(1);
    }
}

} // namespace carpark
