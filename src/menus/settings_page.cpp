/*
 * Shows the stored game settings as sliders and value texts, and turns each press or drag into a
 * change of them. An edit copies the current settings, changes the copy and hands it to
 * prefs::setSettings; the settings-changed signal then leads back to refresh(), so the button
 * handlers set no text themselves. The second half is a small state machine for rebinding: begin()
 * opens a wait, onFrame() looks for the answer, takeKey() or takePad() accepts or refuses it, and
 * end() closes the wait. While a wait is open the menu's key navigation is held, so each way out
 * has to release it.
 */
#include "menus/settings_page.h"

#include "platform/render_quality.h"
#include "platform/scene_object.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"

#include <array>
#include <cmath>

namespace carpark {
namespace {

using prefs::GameSettings;

// Indexed by the startCamera setting, so the names must stay in the order of the camera's view
// numbers.
constexpr std::array<const char*, platform::ChaseCamera::kViewCount> kCameraNames{
    "CLOSE", "RAISED", "TOP-DOWN"};

// Rounds to the nearest whole percent, as setSlider does, so text and slider agree: 0.256 gives
// "26%".
std::string percentText(float f) {
    return std::to_string(std::lround(f * 100)) + "%";
}

std::string onOff(bool on) {
    return on ? "ON" : "OFF";
}

// Msaa4 leaves the switch to reach the final return, which also gives a value outside the enum a
// text. With no default case, the compiler can warn when a new mode is not handled here.
std::string aaText(platform::AntiAliasing aa) {
    switch (aa) {
    case platform::AntiAliasing::Off:
        return "OFF";
    case platform::AntiAliasing::Fxaa:
        return "FXAA";
    case platform::AntiAliasing::Msaa4:
        break;
    }
    return "MSAA 4x";
}

// The current settings with the drawing quality as it is in force, for an edit of it: until
// the player chooses one the page shows, and starts from, what the front end picked.
GameSettings withQualityInForce() {
    GameSettings s = prefs::settings();
    if (!s.qualityChosen) {
        // No quality in force gives a null pointer; defaults(false) then stands in. Only the local
        // copy is filled, so merely showing the page stores nothing.
        const platform::RenderQuality* now = platform::renderQuality();
        s.setQuality(now ? *now : platform::RenderQuality::defaults(false));
    }
    return s;
}

// Works on a copy of the whole settings, so the fields that change() leaves alone are stored back
// as they were.
template <class F> void edit(F change) {
    GameSettings s = prefs::settings();
    change(s);
    prefs::setSettings(s);
}

// For the drawing rows: render scale, shadows and anti-aliasing. Starting from the quality in
// force matters for toggles: if the front end picked shadows on and the player has chosen nothing
// yet, the first press must turn them off, whatever the stored field says.
template <class F> void editQuality(F change) {
    GameSettings s = withQualityInForce();
    change(s);
    prefs::setSettings(s);
}

void setSlider(const platform::Ref<platform::Slider>& slider, float fraction) {
    if (platform::Slider* s = slider.get()) {
        s->setValue(std::round(fraction * 100));
    }
}

} // namespace

void SettingsPage::describe(platform::TypeBuilder<SettingsPage>& t) {
    t.required("musicVolume", &SettingsPage::musicVolume)
        .required("effectsVolume", &SettingsPage::effectsVolume)
        .required("steeringSensitivity", &SettingsPage::steeringSensitivity)
        .required("tiltDeadZone", &SettingsPage::tiltDeadZone)
        .required("renderScale", &SettingsPage::renderScale)
        .required("musicValue", &SettingsPage::musicValue)
        .required("effectsValue", &SettingsPage::effectsValue)
        .required("sensitivityValue", &SettingsPage::sensitivityValue)
        .required("deadZoneValue", &SettingsPage::deadZoneValue)
        .required("renderScaleValue", &SettingsPage::renderScaleValue)
        .required("startCameraValue", &SettingsPage::startCameraValue)
        .required("shadowsValue", &SettingsPage::shadowsValue)
        .required("shadowResolutionValue", &SettingsPage::shadowResolutionValue)
        .required("antiAliasingValue", &SettingsPage::antiAliasingValue)
        .required("sensorsValue", &SettingsPage::sensorsValue)
        .required("lookBackValue", &SettingsPage::lookBackValue)
        .required("ghostValue", &SettingsPage::ghostValue)
        .handler("Open", &SettingsPage::Open)
        .handler("Close", &SettingsPage::Close)
        .handler("NextStartCamera", &SettingsPage::NextStartCamera)
        .handler("ToggleShadows", &SettingsPage::ToggleShadows)
        .handler("NextShadowResolution", &SettingsPage::NextShadowResolution)
        .handler("NextAntiAliasing", &SettingsPage::NextAntiAliasing)
        .handler("ToggleParkingSensors", &SettingsPage::ToggleParkingSensors)
        .handler("ToggleLookBackCamera", &SettingsPage::ToggleLookBackCamera)
        .handler("ToggleGhostCar", &SettingsPage::ToggleGhostCar);
}

void SettingsPage::Open() {
    object().setActive(true);
}

void SettingsPage::Close() {
    object().setActive(false);
}

// Here apply is a plain function pointer, so the lambdas passed in cannot capture anything. It
// receives a fraction: a slider at 35 calls it with 0.35.
void SettingsPage::connectSlider(const platform::Ref<platform::Slider>& slider,
                                 void (*apply)(float)) {
    if (platform::Slider* s = slider.get()) {
        m_connections.push_back(s->addListener([this, apply](float v) {
            // Values set by refresh() are not the player's. Without this test, showing a stored
            // 0.256 would move the slider to 26 and write 0.26 back.
            if (!m_refreshing) {
                apply(v / 100);
            }
        }));
    }
}

void SettingsPage::onStart() {
    connectSlider(musicVolume, [](float v) { edit([v](GameSettings& s) { s.musicVolume = v; }); });
    connectSlider(effectsVolume,
                  [](float v) { edit([v](GameSettings& s) { s.effectsVolume = v; }); });
    connectSlider(steeringSensitivity,
                  [](float v) { edit([v](GameSettings& s) { s.steeringSensitivity = v; }); });
    connectSlider(tiltDeadZone,
                  [](float v) { edit([v](GameSettings& s) { s.tiltDeadZone = v; }); });
    // Render scale belongs to the drawing quality, so unlike the four sliders above it goes
    // through editQuality.
    connectSlider(renderScale,
                  [](float v) { editQuality([v](GameSettings& s) { s.renderScale = v; }); });
    // A change made elsewhere (the remapping page, a level's first help) shows here too.
    m_changed = prefs::onSettingsChanged().connect([this] {
        // A hidden page skips the work; onEnable() refreshes it when it is shown again.
        if (object().activeInHierarchy()) {
            refresh();
        }
    });
    refresh();
}

void SettingsPage::onEnable() {
    refresh();
}

// Reads the settings once and fills every row from that copy. The texts come from the settings and
// not from the sliders, so they are right even where a slider reference is unset.
void SettingsPage::refresh() {
    const GameSettings s = withQualityInForce();
    // Has to stay set across all five setSlider calls, since each may run the listener made in
    // connectSlider.
    m_refreshing = true;
    setSlider(musicVolume, s.musicVolume);
    setSlider(effectsVolume, s.effectsVolume);
    setSlider(steeringSensitivity, s.steeringSensitivity);
    setSlider(tiltDeadZone, s.tiltDeadZone);
    setSlider(renderScale, s.renderScale);
    m_refreshing = false;
    platform::setText(musicValue, percentText(s.musicVolume));
    platform::setText(effectsValue, percentText(s.effectsVolume));
    platform::setText(sensitivityValue, percentText(s.steeringSensitivity));
    platform::setText(deadZoneValue, percentText(s.tiltDeadZone));
    platform::setText(renderScaleValue, percentText(s.renderScale));
    // The remainder keeps a stored view number beyond the last name inside the array.
    platform::setText(startCameraValue,
                      kCameraNames[static_cast<std::size_t>(s.startCamera) % kCameraNames.size()]);
    platform::setText(shadowsValue, onOff(s.shadows));
    platform::setText(shadowResolutionValue, std::to_string(s.shadowResolution));
    platform::setText(antiAliasingValue, aaText(s.antiAliasing));
    platform::setText(sensorsValue, onOff(s.parkingSensors));
    platform::setText(lookBackValue, onOff(s.lookBackCamera));
    platform::setText(ghostValue, onOff(s.ghostCar));
}

void SettingsPage::NextStartCamera() {
    // Steps through the views and wraps from the last one to 0.
    edit([](GameSettings& s) { s.startCamera = (s.startCamera + 1) % platform::ChaseCamera::kViewCount; });
}

void SettingsPage::ToggleShadows() {
    editQuality([](GameSettings& s) { s.shadows = !s.shadows; });
}

void SettingsPage::NextShadowResolution() {
    editQuality([](GameSettings& s) {
        // Doubles up to the largest size, then starts again at the smallest. With limits of 512
        // and 2048, say, the steps are 512, 1024, 2048, 512. Testing with >= also brings a stored
        // size above the limit back into range.
        s.shadowResolution = s.shadowResolution >= GameSettings::kMaxShadowResolution
                                 ? GameSettings::kMinShadowResolution
                                 : s.shadowResolution * 2;
        s.shadows = true; // choosing a size means wanting the shadows
    });
}

void SettingsPage::NextAntiAliasing() {
    editQuality([](GameSettings& s) {
        using platform::AntiAliasing;
        // The cycle is Off, FXAA, MSAA 4x and back to Off.
        s.antiAliasing = s.antiAliasing == AntiAliasing::Off    ? AntiAliasing::Fxaa
                         : s.antiAliasing == AntiAliasing::Fxaa ? AntiAliasing::Msaa4
                                                                : AntiAliasing::Off;
    });
}

void SettingsPage::ToggleParkingSensors() {
    edit([](GameSettings& s) { s.parkingSensors = !s.parkingSensors; });
}

void SettingsPage::ToggleLookBackCamera() {
    edit([](GameSettings& s) { s.lookBackCamera = !s.lookBackCamera; });
}

void SettingsPage::ToggleGhostCar() {
    edit([](GameSettings& s) { s.ghostCar = !s.ghostCar; });
}

// ---- remapping ---------------------------------------------------------------------------

namespace {

platform::UiSystem* ui() {
    return platform::UiSystem::current();
}

// Held during a wait so that the key pressed as the answer does not also move the menu's
// selection. Does nothing when there is no UI system.
void holdNavigation(bool held) {
    if (platform::UiSystem* u = ui()) {
        u->holdKeyNavigation(held);
    }
}

std::string label(platform::Action a) {
    return std::string(platform::actionLabel(a));
}

} // namespace

// The two label lists are plain fields, not required ones; refresh() therefore checks their sizes
// before it indexes them.
void RemapPage::describe(platform::TypeBuilder<RemapPage>& t) {
    t.field("keyLabels", &RemapPage::keyLabels)
        .field("padLabels", &RemapPage::padLabels)
        .required("message", &RemapPage::message)
        .handler("RebindKey", &RemapPage::RebindKey)
        .handler("RebindPad", &RemapPage::RebindPad)
        .handler("ResetDefaults", &RemapPage::ResetDefaults);
}

void RemapPage::onEnable() {
    // end() doubles as the reset here: it sets the opening prompt and fills the labels even when
    // no wait was open.
    end("Choose a key or a controller button to change it.");
}

void RemapPage::onDisable() {
    // Closing the page in the middle of a wait must give key navigation back, or the next page
    // would be without it. The labels can wait for the next onEnable().
    if (capturing()) {
        m_capture = Capture::None;
        holdNavigation(false);
    }
}

// Slots run in action order, two per action: the second key of action 3 is slot 7. The slot being
// waited for shows "..." in place of its binding.
void RemapPage::refresh() {
    const platform::BindingTable& t = prefs::settings().bindings;
    for (std::size_t i = 0; i < platform::kActionCount; ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            const std::size_t slot = i * 2 + k;
            if (slot < keyLabels.size()) {
                const bool waiting = m_capture == Capture::Key && m_slot == static_cast<int>(slot);
                platform::setText(keyLabels[slot],
                                  waiting ? "..." : std::string(platform::keyLabel(t[i].keys[k])));
            }
        }
        if (i < padLabels.size()) {
            const bool waiting = m_capture == Capture::Pad && m_slot == static_cast<int>(i);
            platform::setText(padLabels[i],
                              waiting ? "..." : std::string(platform::padControlLabel(t[i].pad)));
        }
    }
}

// For a key, slot counts key slots, so 7 means action 3; for a controller control it is the action
// number itself. A slot outside the range is ignored and leaves the current state as it was.
void RemapPage::begin(Capture kind, int slot) {
    const int limit = static_cast<int>(platform::kActionCount) * (kind == Capture::Key ? 2 : 1);
    if (slot < 0 || slot >= limit) {
        return;
    }
    m_capture = kind;
    m_slot = slot;
    // Makes onFrame() let one frame pass before it reads input.
    m_armed = false;
    holdNavigation(true);
    const auto a = static_cast<platform::Action>(kind == Capture::Key ? slot / 2 : slot);
    platform::setText(message, kind == Capture::Key
                                   ? "Press the new key for " + label(a) +
                                         "  (Esc cancels, Backspace clears)"
                                   : "Press the new controller button for " + label(a) +
                                         "  (Esc or Back cancels)");
    refresh();
}

void RemapPage::end(std::string text) {
    // Must be tested before m_capture is cleared. end() also runs with no wait open, and then
    // there is no hold to release.
    if (capturing()) {
        holdNavigation(false);
    }
    // Cleared before refresh(), which would otherwise still draw "..." on the slot.
    m_capture = Capture::None;
    platform::setText(message, std::move(text));
    refresh();
}

void RemapPage::RebindKey(int slot) {
    begin(Capture::Key, slot);
}

void RemapPage::RebindPad(int action) {
    begin(Capture::Pad, action);
}

void RemapPage::ResetDefaults() {
    prefs::GameSettings s = prefs::settings();
    s.bindings = platform::Bindings::defaults();
    prefs::setSettings(s);
    // Also closes a wait that was open when the reset was pressed.
    end("Every key and button is back to its default.");
}

// Edits a copy and stores it only on success, so a refusal leaves the bindings untouched. Slot 7
// gives action 3 and key 1; 1 - k1 is then 0, the action's other key. Every path closes the wait
// through end().
void RemapPage::takeKey(platform::Key k) {
    using platform::Key;
    prefs::GameSettings s = prefs::settings();
    const auto action = static_cast<std::size_t>(m_slot / 2);
    const auto a = static_cast<platform::Action>(action);
    const auto k1 = static_cast<std::size_t>(m_slot % 2);
    platform::ActionBinding& b = s.bindings[action];
    // These two keys clear the slot, so neither can be bound. Key::Count marks an empty slot, and
    // clearing is refused when the other slot is already empty.
    if (k == Key::Backspace || k == Key::Delete) {
        if (b.keys[1 - k1] == Key::Count) {
            end(label(a) + " keeps at least one key.");
            return;
        }
        b.keys[k1] = Key::Count;
        prefs::setSettings(s);
        end(label(a) + ": key cleared.");
        return;
    }
    // The same key in both slots of one action would waste a slot, so it is refused with its own
    // message.
    if (b.keys[1 - k1] == k) {
        end(std::string(platform::keyLabel(k)) + " is already bound to " + label(a) + ".");
        return;
    }
    // An empty text means no conflict; otherwise it is the reason, shown to the player.
    if (std::string why = prefs::keyConflict(s.bindings, a, k); !why.empty()) {
        end(why + ": not changed.");
        return;
    }
    b.keys[k1] = k;
    prefs::setSettings(s);
    end(label(a) + " is now " + std::string(platform::keyLabel(k)) + ".");
}

// Each action has one controller control, so m_slot is the action number without any division.
// There is no clearing here.
void RemapPage::takePad(platform::PadControl c) {
    prefs::GameSettings s = prefs::settings();
    const auto a = static_cast<platform::Action>(m_slot);
    if (std::string why = prefs::padConflict(s.bindings, a, c); !why.empty()) {
        end(why + ": not changed.");
        return;
    }
    s.bindings[static_cast<std::size_t>(m_slot)].pad = c;
    prefs::setSettings(s);
    end(label(a) + " is now " + std::string(platform::padControlLabel(c)) + ".");
}

void RemapPage::onFrame() {
    using platform::Input;
    using platform::Key;
    using platform::PadControl;
    if (!capturing()) {
        return;
    }
    if (!m_armed) {
        // The press that opened the wait (Enter, a click, A) is not the answer.
        m_armed = true;
        return;
    }
    const platform::GamepadState& pad = Input::gamepad();
    const platform::GamepadState& before = Input::previousGamepad();
    // Counts a control only on the frame it crosses one half, so triggers and sticks work like
    // buttons: 0.3 then 0.7 is a press, while one held at 0.9 is not.
    auto padPressed = [&](PadControl c) {
        return platform::padControlValue(pad, c) > 0.5f &&
               platform::padControlValue(before, c) <= 0.5f;
    };
    // Tested before either search, so Escape and Back cancel both kinds of wait and can never be
    // bound here.
    if (Input::keyDown(Key::Escape) || padPressed(PadControl::Back)) {
        end("Not changed.");
        return;
    }
    if (m_capture == Capture::Key) {
        // If several keys go down in the same frame, the one with the lowest number is taken.
        for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
            if (Input::keyDown(static_cast<Key>(k))) {
                takeKey(static_cast<Key>(k));
                return;
            }
        }
        return;
    }
    // Starts at 1, so the control with value 0 is never offered as an answer.
    for (int c = 1; c < static_cast<int>(PadControl::Count); ++c) {
        if (padPressed(static_cast<PadControl>(c))) {
            takePad(static_cast<PadControl>(c));
            return;
        }
    }
}

} // namespace carpark
