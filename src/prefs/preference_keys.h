#pragma once
// Every preference key the game reads or writes, exactly as stored. Keys are case-sensitive;
// composite keys join the literal and a decimal number (no leading zeros) or a name directly.
#include <string>
#include <string_view>

namespace carpark::preference_keys {

// Difficulty flow.
inline constexpr std::string_view TotalCoins = "TotalCoins";
inline constexpr std::string_view WelcomeReward = "WelcomeReward";
inline constexpr std::string_view Difficulty = "Difficulty";
inline constexpr std::string_view CurrentLevel_Easy = "CurrentLevel_Easy";
inline constexpr std::string_view CurrentLevel_Hard = "CurrentLevel_Hard";
inline constexpr std::string_view CurrentLevel_Easy_Done = "CurrentLevel_Easy_Done";
inline constexpr std::string_view CurrentLevel_Hard_Done = "CurrentLevel_Hard_Done";
inline constexpr std::string_view Panel_Next = "Panel_Next";
inline constexpr std::string_view Control = "Control";
inline constexpr std::string_view TutHand = "TutHand";
inline constexpr std::string_view SelectedRim = "SelectedRim";

// Career flow.
inline constexpr std::string_view Coins = "Coins";
inline constexpr std::string_view Mode = "Mode";
inline constexpr std::string_view Level = "Level";
inline constexpr std::string_view CheckPoint = "CheckPoint";
inline constexpr std::string_view Vehicle = "Vehicle";
inline constexpr std::string_view ControlType = "ControlType";
inline constexpr std::string_view Audio = "Audio";
inline constexpr std::string_view Rate = "Rate";
inline constexpr std::string_view NotFirst = "NotFirst";
inline constexpr std::string_view ShowRate = "ShowRate";
inline constexpr std::string_view Tutorial = "Tutorial";
inline constexpr std::string_view ColorValues = "ColorValues";

// Adverts.
inline constexpr std::string_view RemoveAds = "RemoveAds";
inline constexpr std::string_view Cash = "Cash";

/// Every key of a fixed name, both flows and the adverts: a name chosen by content (a career
/// mode's unlock key) must not be one of them.
inline constexpr std::string_view kFixedKeys[] = {
    TotalCoins,  WelcomeReward, Difficulty, CurrentLevel_Easy, CurrentLevel_Hard,
    Panel_Next,  Control,       TutHand,    SelectedRim,       Coins,
    Mode,        Level,         CheckPoint, Vehicle,           ControlType,
    Audio,       Rate,          NotFirst,   ShowRate,          Tutorial,
    ColorValues, RemoveAds,     Cash};

/// Values some keys hold, where a reader compares against an exact text.
namespace values {
inline constexpr std::string_view Steering = "Steering";
inline constexpr std::string_view Button = "Button";
inline constexpr std::string_view Tilt = "Tilt";
inline constexpr std::string_view Career = "Career";
inline constexpr std::string_view On = "On";
inline constexpr std::string_view Off = "Off";
inline constexpr std::string_view Unlocked = "Unlocked"; // modes, career cars
inline constexpr std::string_view unlocked = "unlocked"; // career levels, garage items
inline constexpr std::string_view Watch = "Watch";       // "Tutorial"
inline constexpr std::string_view Hide = "Hide";         // "Rate"
inline constexpr std::string_view NotFirstValue = "23";  // "NotFirst"
} // namespace values

inline std::string join(std::string_view prefix, int n) {
    return std::string(prefix) + std::to_string(n);
}
inline std::string join(std::string_view name, std::string_view suffix) {
    std::string key(name);
    key += suffix;
    return key;
}

/// "CurrentLevel_Easy_Done" + n.
inline std::string CurrentLevel_Easy_DoneN(int n) {
    return join(CurrentLevel_Easy_Done, n);
}
/// "CurrentLevel_Hard_Done" + n.
inline std::string CurrentLevel_Hard_DoneN(int n) {
    return join(CurrentLevel_Hard_Done, n);
}
/// "car" + n, n = 2 … 5: store car n bought (holds 1).
inline std::string carBought(int n) {
    return join("car", n);
}
/// "r" + n, n = 1 … 4: rim n bought (holds n).
inline std::string rimBought(int n) {
    return join("r", n);
}
/// "c" + n, n = 1 … 4: store colour n bought (holds n).
inline std::string colorBought(int n) {
    return join("c", n);
}
/// "car" + n + "_color", n = 1 … 5: paint of store car n.
inline std::string carColor(int n) {
    return join("car", n) + "_color";
}

/// A mode's unlock key is the mode button's name itself ("Endless").
inline std::string modeUnlocked(std::string_view modeName) {
    return std::string(modeName);
}
/// "Level" + n, n = 2 … TotalLevels: career level n unlocked.
inline std::string levelUnlocked(int n) {
    return join(Level, n);
}
/// "Vehicle" + i: career car i unlocked.
inline std::string vehicleUnlocked(int i) {
    return join(Vehicle, i);
}

// Garage keys: the vehicle record's name joined to a suffix, and an index after that.
inline std::string vehicleAcceleration(std::string_view name) {
    return join(name, "-Acceleration-");
}
inline std::string vehicleBraking(std::string_view name) {
    return join(name, "-Braking-");
}
inline std::string vehicleHandling(std::string_view name) {
    return join(name, "-Handling-");
}
inline std::string vehicleCurrentLevel(std::string_view name) {
    return join(name, "-Current_Level-");
}
inline std::string vehicleColor(std::string_view name) {
    return join(name, "-Color-");
}
inline std::string vehicleColorUnlocked(std::string_view name, int k) {
    return join(vehicleColor(name), k);
}
inline std::string vehicleWheel(std::string_view name) {
    return join(name, "-Wheel-");
}
inline std::string vehicleWheelUnlocked(std::string_view name, int k) {
    return join(vehicleWheel(name), k);
}

} // namespace carpark::preference_keys
