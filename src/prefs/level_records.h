#pragma once
// The best stars and best time of each level, kept under keys of their own beside the progress
// keys ("cp.stars.easy.3", "cp.time.easy.3"). A record is only ever raised: a worse run leaves
// it as it is.
#include <string>
#include <string_view>

namespace carpark::records {

/// The level sets records are kept for: the difficulty flow's two and the career's one.
inline constexpr std::string_view kEasy = "easy";
inline constexpr std::string_view kHard = "hard";
inline constexpr std::string_view kCareer = "career";

std::string starsKey(std::string_view set, int level);
/// Best time in tenths of a second of game time, from the level's start to the park.
std::string timeKey(std::string_view set, int level);

struct LevelRecord {
    int stars = 0;      // 0: never completed
    int bestTenths = 0; // 0: no time yet
};

/// What is stored; values no run can give (a hand-edited store) read as no record.
LevelRecord read(std::string_view set, int level);

/// Keeps a completed run: more stars or a shorter time raise the record, anything else leaves
/// it. True when something was raised. The writes commit with the callback that makes them.
bool keep(std::string_view set, int level, int stars, double seconds);

/// Stars of levels 1..levels of the sets together.
int totalStars(std::string_view set, int levels);

/// A best time as shown: "12.3 s"; empty for none.
std::string timeText(int tenths);

} // namespace carpark::records
