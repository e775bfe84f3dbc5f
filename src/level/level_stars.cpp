/*
 * Exposes a level's star bars under their field names and attaches a check that tests them for
 * range, for order and against the time limit in the LevelStat on the same object. Faults are
 * reported, with no value clamped or corrected.
 */
#include "level/level_stars.h"

#include "level/level_stat.h"

#include <string>

namespace carpark {

// Bars that no run can meet, or a third star easier than the second, are content faults: the
// player would be told to reach what cannot be reached.
static void check(const LevelStars& s, platform::CheckReport& report) {
    const platform::SceneObject& self = s.object();
    auto fault = [&](const std::string& what) { report.problem(self, "LevelStars: " + what); };
    for (float p : {s.precision2, s.precision3}) {
        // Written as a negated range test so that NaN, which fails both comparisons, is reported
        // too.
        if (!(p >= 0.0f && p <= 1.0f)) {
            fault("precision " + std::to_string(p) + " is outside 0..1");
        }
    }
    for (int t : {s.timeLeft2, s.timeLeft3}) {
        if (t < 0) {
            fault("time left " + std::to_string(t) + " is negative");
        }
    }
    for (int h : {s.maxHits2, s.maxHits3}) {
        if (h < 0) {
            fault("hits " + std::to_string(h) + " is negative");
        }
    }
    // Equal bars pass. Hits compare the other way round, because allowing more of them is easier.
    if (s.timeLeft3 < s.timeLeft2 || s.maxHits3 > s.maxHits2 || s.precision3 < s.precision2) {
        fault("the third star asks less than the second");
    }
    if (const auto* stat = self.getComponent<LevelStat>()) {
        // Equality is a fault as well: 60 s left of a 60 s level would leave no time to drive.
        if (s.timeLeft3 >= stat->leveltime) {
            fault("the third star asks for " + std::to_string(s.timeLeft3) + " s left of a " +
                  std::to_string(stat->leveltime) + " s level");
        }
    }
}

void LevelStars::describe(platform::TypeBuilder<LevelStars>& t) {
    t.field("timeLeft2", &LevelStars::timeLeft2)
        .field("timeLeft3", &LevelStars::timeLeft3)
        .field("maxHits2", &LevelStars::maxHits2)
        .field("maxHits3", &LevelStars::maxHits3)
        .field("precision2", &LevelStars::precision2)
        .field("precision3", &LevelStars::precision3)
        .check(&check);
}

} // namespace carpark
