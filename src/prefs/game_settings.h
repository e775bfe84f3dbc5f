#pragma once
// The player's settings: volumes, drawing quality, steering, the start camera, the level aids
// and the key and controller bindings. One copy is current for the whole process; level code
// reads its switches from it, and the settings pages change it through setSettings, which
// stores what changed and applies it to the engine at once.
#include "platform/input.h"
#include "platform/render_quality.h"
#include "platform/signal.h"

#include <string>
#include <string_view>

namespace carpark::prefs {

struct GameSettings {
    float musicVolume = 1;   // 0..1
    float effectsVolume = 1; // 0..1

    /// The player chose the drawing quality below; until then the front end uses what suits
    /// its renderer (and shows that on the page).
    bool qualityChosen = false;
    bool shadows = true;
    int shadowResolution = 2048; // a power of two, kMinShadowResolution .. kMaxShadowResolution
    platform::AntiAliasing antiAliasing = platform::AntiAliasing::Msaa4;
    float renderScale = 1; // kMinRenderScale .. 1

    float steeringSensitivity = 1; // platform::VehicleSettings' range, 0.5 .. 1.5
    float tiltDeadZone = 0.05f;    // 0 .. 0.5
    /// The chase camera's view when a level starts (0 close behind, 1 raised, as both flows'
    /// levels are built, 2 top-down).
    int startCamera = 1;

    bool parkingSensors = true;
    bool lookBackCamera = false;
    bool ghostCar = true;
    /// The controls help has been shown (it opens by itself on the first level ever started).
    bool controlsHelpSeen = false;

    platform::BindingTable bindings = platform::Bindings::defaults();

    static constexpr int kMinShadowResolution = 512, kMaxShadowResolution = 4096;
    static constexpr float kMinRenderScale = 0.5f;

    /// This quality over `base` (the renderer's own defaults): shadows, their resolution, edge
    /// smoothing and scale; base's other fields stay.
    platform::RenderQuality quality(const platform::RenderQuality& base) const;
    /// Takes the four quality fields from q and marks the quality chosen.
    void setQuality(const platform::RenderQuality& q);

    friend bool operator==(const GameSettings&, const GameSettings&) = default;
};

/// The current settings: the defaults until loadAndApplySettings ran, except that the
/// controls help counts as seen (nobody's settings were read, so nobody is new).
const GameSettings& settings();
/// Makes s current: stores each value that changed, applies it to the engine, and tells the
/// listeners of onSettingsChanged (only when something changed).
void setSettings(const GameSettings& s);
/// Heard after every change of the current settings.
platform::Signal<>& onSettingsChanged();

/// Reads the settings from the preference store. A missing value is its default; a broken one
/// (out of range, of the wrong type, a key or control name not known, two actions on one key)
/// is its default too, with a warning naming the key.
GameSettings loadSettings();
/// Loads the stored settings, makes them current and applies them (at start-up).
void loadAndApplySettings();
/// Puts s into the engine: bus volumes, the drawing quality (when chosen), steering
/// sensitivity, tilt dead zone, start camera and bindings.
void applySettings(const GameSettings& s);

/// A binding's stored text: the two key names and the controller control, "Up,W;RightTrigger"
/// (an empty key slot is left empty: "Space,;B").
std::string bindingText(const platform::ActionBinding& b);
/// Reads a binding's stored text; false (out unchanged) when it is malformed or names a key or
/// control that does not exist.
bool parseBinding(std::string_view text, platform::ActionBinding& out);

/// Why a key cannot be bound to action `a` in table t (another action has it, or the game keeps
/// it for itself), in words for the player; empty when it can.
std::string keyConflict(const platform::BindingTable& t, platform::Action a, platform::Key k);
/// The same for a controller control.
std::string padConflict(const platform::BindingTable& t, platform::Action a,
                        platform::PadControl c);

} // namespace carpark::prefs
