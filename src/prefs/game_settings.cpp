/*
 * Holds the current settings and moves them between the preference store, memory and the engine.
 * At start-up loadAndApplySettings reads and checks the stored values, makes the result current,
 * applies it and signals the listeners. Later changes enter through setSettings, which stores the
 * differences before it takes the same last three steps. Reading never repairs the store: a broken
 * value gives its default and a warning, and stays until a write replaces it. The reading and
 * writing halves must agree on the keys and on the texts for bindings and anti-aliasing.
 */
#include "prefs/game_settings.h"

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/vehicle.h"

#include <climits>
#include <cmath>

namespace carpark::prefs {
namespace {

// Keys of our own, apart from every key the progress uses. Fractions are stored as whole
// percentages, as the store keeps integers and texts only.
constexpr std::string_view kMusic = "cp.settings.musicVolume";
constexpr std::string_view kEffects = "cp.settings.effectsVolume";
constexpr std::string_view kShadows = "cp.settings.shadows";
constexpr std::string_view kShadowResolution = "cp.settings.shadowResolution";
constexpr std::string_view kAntiAliasing = "cp.settings.antiAliasing";
constexpr std::string_view kRenderScale = "cp.settings.renderScale";
constexpr std::string_view kSensitivity = "cp.settings.steeringSensitivity";
constexpr std::string_view kDeadZone = "cp.settings.tiltDeadZone";
constexpr std::string_view kStartCamera = "cp.settings.startCamera";
constexpr std::string_view kSensors = "cp.settings.parkingSensors";
constexpr std::string_view kLookBack = "cp.settings.lookBackCamera";
constexpr std::string_view kGhost = "cp.settings.ghostCar";
constexpr std::string_view kHelpSeen = "cp.settings.controlsHelpSeen";
constexpr std::string_view kBindPrefix = "cp.bind.";

// The action's name is part of the stored key, so renaming an action loses the player's binding
// for it and the default returns.
std::string bindKey(platform::Action a) {
    return std::string(kBindPrefix) + std::string(platform::actionName(a));
}

GameSettings& current() {
    // A process that never read the player's settings (a benchmark, the playtest) has no
    // first-time player to show the controls help to.
    static GameSettings s = [] {
        GameSettings unread;
        unread.controlsHelpSeen = true;
        return unread;
    }();
    return s;
}

// Rounds to the nearest whole percent, so 0.05 gives 5 even if the float product falls just short
// of it. Plain truncation could lose a percent on each save and load.
int percent(float f) {
    return static_cast<int>(std::lround(f * 100));
}

// Only logs: the caller has to return the default itself.
void warnBroken(std::string_view key, std::string_view what, std::string_view fallback) {
    platform::Log::warning("settings: " + std::string(key) + " " + std::string(what) +
                           "; using the default, " + std::string(fallback));
}

// A stored whole number within lo..hi, or def (with a warning when something broken is there).
int readInt(std::string_view key, int lo, int hi, int def) {
    using platform::PrefStore;
    if (!PrefStore::hasKey(key)) {
        return def;
    }
    // A key holding a text reads as the default whatever it is, so ask with both limits' outside.
    const int v = PrefStore::getInt(key, INT_MIN);
    // A stored INT_MIN reads the same both times, so it is not mistaken for a text and falls to
    // the range check below.
    if (v == INT_MIN && PrefStore::getInt(key, INT_MAX) == INT_MAX) {
        warnBroken(key, "holds a text, not a number", std::to_string(def));
        return def;
    }
    if (v < lo || v > hi) {
        warnBroken(key,
                   "holds " + std::to_string(v) + ", outside " + std::to_string(lo) + " to " +
                       std::to_string(hi),
                   std::to_string(def));
        return def;
    }
    return v;
}

// The limits and the default go through percent too: a range of 0.5 to 1.5 accepts 50 to 150, and
// a stored 125 returns 1.25.
float readPercent(std::string_view key, float lo, float hi, float def) {
    return static_cast<float>(readInt(key, percent(lo), percent(hi), percent(def))) / 100.0f;
}

// Any number but 0 and 1 counts as broken and gives the default, rather than reading as true.
bool readBool(std::string_view key, bool def) {
    return readInt(key, 0, 1, def ? 1 : 0) != 0;
}

// loadSettings compares against these same texts, so a change here must be made there as well.
std::string_view aaName(platform::AntiAliasing aa) {
    switch (aa) {
    case platform::AntiAliasing::Off:
        return "off";
    case platform::AntiAliasing::Fxaa:
        return "fxaa";
    case platform::AntiAliasing::Msaa4:
        break;
    }
    return "msaa";
}

// v & (v - 1) clears the lowest set bit, which leaves 0 only when there was just one: 2048 & 2047
// is 0, 3000 & 2999 is not. Zero would pass that test, hence v > 0.
bool isPowerOfTwo(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// Writes only what differs from the store, so a slider's drag commits nothing it did not change.
void storeInt(std::string_view key, int v) {
    using platform::PrefStore;
    // The default asked for always differs from v, so a key that holds a text reads as different
    // and is overwritten.
    if (!PrefStore::hasKey(key) || PrefStore::getInt(key, v == 0 ? 1 : 0) != v) {
        PrefStore::setInt(key, v);
    }
}

void storeString(std::string_view key, std::string_view v) {
    using platform::PrefStore;
    if (!PrefStore::hasKey(key) || PrefStore::getString(key, "\x01") != v) {
        PrefStore::setString(key, v);
    }
}

// Compares with the previous settings rather than the defaults, so a setting the player never
// touched gets no key and goes on following the default in the code.
void store(const GameSettings& s, const GameSettings& before) {
    auto pct = [](std::string_view key, float now, float was) {
        // Compared as whole percentages: a move from 0.501 to 0.504 is 50 both times and writes
        // nothing, though the finer value still becomes current.
        if (percent(now) != percent(was)) {
            storeInt(key, percent(now));
        }
    };
    auto flag = [](std::string_view key, bool now, bool was) {
        if (now != was) {
            storeInt(key, now ? 1 : 0);
        }
    };
    pct(kMusic, s.musicVolume, before.musicVolume);
    pct(kEffects, s.effectsVolume, before.effectsVolume);
    // Not compared with before: a first choice may equal the defaults and its keys must still be
    // written. The store helpers skip those that already match.
    if (s.qualityChosen) {
        // The four together: their presence is what says the player chose a quality.
        storeInt(kShadows, s.shadows ? 1 : 0);
        storeInt(kShadowResolution, s.shadowResolution);
        storeString(kAntiAliasing, aaName(s.antiAliasing));
        storeInt(kRenderScale, percent(s.renderScale));
    }
    pct(kSensitivity, s.steeringSensitivity, before.steeringSensitivity);
    pct(kDeadZone, s.tiltDeadZone, before.tiltDeadZone);
    if (s.startCamera != before.startCamera) {
        storeInt(kStartCamera, s.startCamera);
    }
    flag(kSensors, s.parkingSensors, before.parkingSensors);
    flag(kLookBack, s.lookBackCamera, before.lookBackCamera);
    flag(kGhost, s.ghostCar, before.ghostCar);
    flag(kHelpSeen, s.controlsHelpSeen, before.controlsHelpSeen);
    for (std::size_t i = 0; i < platform::kActionCount; ++i) {
        if (s.bindings[i] != before.bindings[i]) {
            storeString(bindKey(static_cast<platform::Action>(i)), bindingText(s.bindings[i]));
        }
    }
}

// Starts from the defaults and replaces the actions that have a readable stored binding. Clashes
// are looked for only once the whole table is filled, since two actions that swapped keys would
// seem to clash halfway through.
platform::BindingTable loadBindings() {
    using platform::Action;
    using platform::PrefStore;
    platform::BindingTable t = platform::Bindings::defaults();
    for (std::size_t i = 0; i < platform::kActionCount; ++i) {
        const auto a = static_cast<Action>(i);
        const std::string key = bindKey(a);
        if (!PrefStore::hasKey(key)) {
            continue;
        }
        // The fallback text has no comma, so parseBinding rejects it if it ever comes back.
        const std::string text = PrefStore::getString(key, "\x01");
        platform::ActionBinding b;
        if (!parseBinding(text, b)) {
            warnBroken(key, "holds \"" + text + "\", not a known binding", bindingText(t[i]));
            continue;
        }
        t[i] = b;
    }
    // Two actions on one key or control would leave one of them dead; the whole table goes
    // back rather than guessing which one the player meant.
    for (std::size_t i = 0; i < platform::kActionCount; ++i) {
        const auto a = static_cast<Action>(i);
        // Passing a leaves the action itself out of the search; otherwise each binding would clash
        // with itself.
        bool clash = platform::Bindings::actionOfPad(t, t[i].pad, a) != Action::Count;
        for (platform::Key k : t[i].keys) {
            clash = clash || platform::Bindings::actionOfKey(t, k, a) != Action::Count ||
                    !platform::Bindings::reservedUse(k).empty();
        }
        // The searches above look at other actions only, so one key in both slots of the same
        // action is caught here. Two empty slots are also equal, but allowed.
        if (clash || (t[i].keys[0] != platform::Key::Count && t[i].keys[0] == t[i].keys[1])) {
            platform::Log::warning("settings: the stored bindings give " +
                                   std::string(platform::actionName(a)) +
                                   " a key or control that is taken; using the default bindings");
            return platform::Bindings::defaults();
        }
    }
    return t;
}

} // namespace

platform::RenderQuality GameSettings::quality(const platform::RenderQuality& base) const {
    platform::RenderQuality q = base;
    // The engine's quality has no separate shadow switch here: a map size of 0 stands for shadows
    // off.
    q.shadowMapSize = shadows ? shadowResolution : 0;
    q.antiAliasing = antiAliasing;
    q.renderScale = renderScale;
    return q;
}

void GameSettings::setQuality(const platform::RenderQuality& q) {
    qualityChosen = true;
    shadows = q.shadowMapSize > 0;
    // A size of 0 leaves the last resolution alone. After 4096 and then 0, turning shadows back on
    // gives 4096 again.
    if (shadows) {
        shadowResolution = q.shadowMapSize;
    }
    antiAliasing = q.antiAliasing;
    renderScale = q.renderScale;
}

// The reference stays valid and shows later changes, so a caller that needs the old values must
// copy them.
const GameSettings& settings() {
    return current();
}

// The signal is created on the first call, so a listener can connect at any time, even while other
// globals are being initialised.
platform::Signal<>& onSettingsChanged() {
    static platform::Signal<> signal;
    return signal;
}

void setSettings(const GameSettings& s) {
    // Stops here when nothing differs, so a listener that sets the same values again does not
    // start another round of signals.
    if (s == current()) {
        return;
    }
    const GameSettings before = current();
    store(s, before);
    // Replaced before the signal goes out, so listeners that call settings() read the new values
    // and find the engine already updated.
    current() = s;
    applySettings(s);
    onSettingsChanged().emit();
}

GameSettings loadSettings() {
    using platform::PrefStore;
    // An untouched instance that supplies every fallback, which keeps the defaults in one place,
    // the struct itself.
    const GameSettings d;
    GameSettings s;
    s.musicVolume = readPercent(kMusic, 0, 1, d.musicVolume);
    s.effectsVolume = readPercent(kEffects, 0, 1, d.effectsVolume);
    // The shadows key stands for the whole quality choice. Without it the other three quality keys
    // are not read, and applySettings leaves the renderer's quality alone.
    s.qualityChosen = PrefStore::hasKey(kShadows);
    if (s.qualityChosen) {
        s.shadows = readBool(kShadows, d.shadows);
        s.shadowResolution = readInt(kShadowResolution, GameSettings::kMinShadowResolution,
                                     GameSettings::kMaxShadowResolution, d.shadowResolution);
        // The range check lets a number such as 3000 through, so the power of two is tested
        // separately; 3000 becomes the default 2048.
        if (!isPowerOfTwo(s.shadowResolution)) {
            warnBroken(kShadowResolution, "is not a power of two",
                       std::to_string(d.shadowResolution));
            s.shadowResolution = d.shadowResolution;
        }
        // A missing key reads as the default "msaa" and so causes no warning.
        const std::string aa = PrefStore::getString(kAntiAliasing, "msaa");
        if (aa == "off") {
            s.antiAliasing = platform::AntiAliasing::Off;
        } else if (aa == "fxaa") {
            s.antiAliasing = platform::AntiAliasing::Fxaa;
        } else if (aa == "msaa") {
            s.antiAliasing = platform::AntiAliasing::Msaa4;
        } else {
            // Nothing is assigned here: s still holds the struct's default, Msaa4, which is what
            // the warning names.
            warnBroken(kAntiAliasing, "holds \"" + aa + "\", not off, fxaa or msaa", "msaa");
        }
        s.renderScale = readPercent(kRenderScale, GameSettings::kMinRenderScale, 1, d.renderScale);
    }
    s.steeringSensitivity = readPercent(kSensitivity, platform::VehicleSettings::kMinSensitivity,
                                        platform::VehicleSettings::kMaxSensitivity,
                                        d.steeringSensitivity);
    s.tiltDeadZone =
        readPercent(kDeadZone, 0, platform::VehicleSettings::kMaxTiltDeadZone, d.tiltDeadZone);
    // With kViewCount at 3 the accepted views are 0 to 2; a view added there is accepted here
    // without a change.
    s.startCamera = readInt(kStartCamera, 0, platform::ChaseCamera::kViewCount - 1, d.startCamera);
    s.parkingSensors = readBool(kSensors, d.parkingSensors);
    s.lookBackCamera = readBool(kLookBack, d.lookBackCamera);
    s.ghostCar = readBool(kGhost, d.ghostCar);
    s.controlsHelpSeen = readBool(kHelpSeen, d.controlsHelpSeen);
    s.bindings = loadBindings();
    return s;
}

// Unlike setSettings it writes nothing and signals even when the loaded values equal the current
// ones. It also replaces the initial copy that counts the controls help as seen, so a player with
// no stored flag gets it as unseen.
void loadAndApplySettings() {
    current() = loadSettings();
    applySettings(current());
    onSettingsChanged().emit();
}

// Touches the engine only: it neither stores s, makes it current nor signals the listeners.
void applySettings(const GameSettings& s) {
    platform::Audio::setBusVolume(platform::AudioBus::Music, s.musicVolume);
    platform::Audio::setBusVolume(platform::AudioBus::Effects, s.effectsVolume);
    if (s.qualityChosen) {
        const platform::RenderQuality* now = platform::renderQuality();
        // The base supplies the fields the settings do not cover. It is the quality in force now,
        // or the engine's defaults when renderQuality() returns null.
        const platform::RenderQuality base =
            now ? *now : platform::RenderQuality::defaults(false);
        platform::setRenderQuality(s.quality(base));
    }
    platform::VehicleSettings::setSteeringSensitivity(s.steeringSensitivity);
    platform::VehicleSettings::setTiltDeadZone(s.tiltDeadZone);
    platform::ChaseCamera::setStartView(s.startCamera);
    platform::Bindings::setTable(s.bindings);
}

// Key names must contain no comma or semicolon, because parseBinding splits the text at the first
// of each.
std::string bindingText(const platform::ActionBinding& b) {
    return std::string(platform::keyName(b.keys[0])) + "," +
           std::string(platform::keyName(b.keys[1])) + ";" +
           std::string(platform::padControlName(b.pad));
}

// For "Up,W;RightTrigger" the comma is at 2 and the semicolon at 4, which gives "Up", "W" and
// "RightTrigger". For "Space,;B" they are at 5 and 6, so the second name has length 0 and its slot
// stays empty.
bool parseBinding(std::string_view text, platform::ActionBinding& out) {
    const std::size_t comma = text.find(',');
    const std::size_t semi = text.find(';');
    // The order matters as well as the presence: with the semicolon first, the length of the
    // second name would wrap round to a huge unsigned number.
    if (comma == std::string_view::npos || semi == std::string_view::npos || semi < comma) {
        return false;
    }
    // Filled apart from out, which is assigned only after every name is recognised, so a failure
    // halfway leaves the caller's binding as it was.
    platform::ActionBinding b;
    const std::string_view names[2] = {text.substr(0, comma),
                                       text.substr(comma + 1, semi - comma - 1)};
    for (int i = 0; i < 2; ++i) {
        if (names[i].empty()) {
            continue; // an empty slot
        }
        b.keys[static_cast<std::size_t>(i)] = platform::keyFromName(names[i]);
        if (b.keys[static_cast<std::size_t>(i)] == platform::Key::Count) {
            return false;
        }
    }
    b.pad = platform::padControlFromName(text.substr(semi + 1));
    if (b.pad == platform::PadControl::Count) {
        return false;
    }
    out = b;
    return true;
}

// The reserved use is tested first, so it is the reason given even if another action also has the
// key. Action a is left out of the search, so giving it a key it already has is no conflict.
std::string keyConflict(const platform::BindingTable& t, platform::Action a, platform::Key k) {
    const std::string key(platform::keyLabel(k));
    if (std::string_view use = platform::Bindings::reservedUse(k); !use.empty()) {
        return key + " is kept for " + std::string(use);
    }
    const platform::Action other = platform::Bindings::actionOfKey(t, k, a);
    if (other != platform::Action::Count) {
        return key + " is already bound to " + std::string(platform::actionLabel(other));
    }
    return {};
}

// Takes the same two steps in the same order as keyConflict, so keep the wording and the order of
// both alike.
std::string padConflict(const platform::BindingTable& t, platform::Action a,
                        platform::PadControl c) {
    const std::string control(platform::padControlLabel(c));
    if (std::string_view use = platform::Bindings::reservedUse(c); !use.empty()) {
        return control + " is kept for " + std::string(use);
    }
    const platform::Action other = platform::Bindings::actionOfPad(t, c, a);
    if (other != platform::Action::Count) {
        return control + " is already bound to " + std::string(platform::actionLabel(other));
    }
    return {};
}

} // namespace carpark::prefs
