/*
 * Compares composed preference keys with the literal text they must have, so a changed prefix,
 * suffix or dash fails the test.
 */
#include "prefs/preference_keys.h"

#include <gtest/gtest.h>

namespace keys = carpark::preference_keys;

TEST(PreferenceKeys, CompositeKeysJoinWithoutSeparatorOrPadding) {
    // The built side is a std::string that owns its text, so the comparison is by content, not by
    // pointer. Numbers go in as plain decimals: 3 gives "Vehicle3", with no leading zero.
    const std::pair<std::string, const char*> cases[] = {
        {keys::CurrentLevel_Easy_DoneN(3), "CurrentLevel_Easy_Done3"},
        {keys::CurrentLevel_Hard_DoneN(9), "CurrentLevel_Hard_Done9"},
        {keys::carBought(2), "car2"},
        {keys::rimBought(4), "r4"},
        {keys::colorBought(1), "c1"},
        {keys::carColor(5), "car5_color"},
        {keys::levelUnlocked(12), "Level12"},
        {keys::vehicleUnlocked(3), "Vehicle3"},
        {keys::modeUnlocked("Endless"), "Endless"},
        {keys::vehicleAcceleration("Jeep"), "Jeep-Acceleration-"},
        {keys::vehicleBraking("Jeep"), "Jeep-Braking-"},
        {keys::vehicleHandling("Jeep"), "Jeep-Handling-"},
        {keys::vehicleCurrentLevel("Jeep"), "Jeep-Current_Level-"},
        {keys::vehicleColor("Jeep"), "Jeep-Color-"},
        {keys::vehicleColorUnlocked("Jeep", 2), "Jeep-Color-2"},
        {keys::vehicleWheel("Jeep"), "Jeep-Wheel-"},
        {keys::vehicleWheelUnlocked("Jeep", 10), "Jeep-Wheel-10"},
    };
    // EXPECT rather than ASSERT, so one wrong key does not hide the ones after it.
    for (const auto& [built, expected] : cases) {
        EXPECT_EQ(built, expected);
    }
}
