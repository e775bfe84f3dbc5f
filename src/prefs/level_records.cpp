/*
 * Turns the result of a finished run into stored integers and back. Reading filters what is
 * stored, and both keeping a run and adding up stars go through that filter, so an out-of-range
 * value counts as no record and the next valid run replaces it.
 */
#include "prefs/level_records.h"

#include "platform/pref_store.h"

#include <cmath>
#include <limits>

namespace carpark::records {

using platform::PrefStore;

namespace {
constexpr int kMaxStars = 3;

std::string key(std::string_view what, std::string_view set, int level) {
    std::string k = "cp.";
    k += what;
    k += '.';
    k += set;
    k += '.';
    k += std::to_string(level);
    return k;
}

// Rounds up to a tenth. The 1e-6 slack absorbs floating-point error in the product: 12.3 s gives
// 123, while 12.31 s gives 124.
int tenthsOf(double seconds) {
    const double t = std::ceil(seconds * 10.0 - 1e-6);
    // Negated so that NaN, which fails the comparison, also ends here instead of reaching the
    // cast.
    if (!(t >= 1.0)) {
        return 1; // a park at the very start still counts as a time
    }
    // Casting a double beyond int's range is undefined, so a huge time is capped first.
    return t >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(t);
}
} // namespace

std::string starsKey(std::string_view set, int level) {
    return key("stars", set, level);
}

std::string timeKey(std::string_view set, int level) {
    return key("time", set, level);
}

LevelRecord read(std::string_view set, int level) {
    LevelRecord r;
    const int stars = PrefStore::getInt(starsKey(set, level), 0);
    r.stars = stars >= 1 && stars <= kMaxStars ? stars : 0;
    const int tenths = PrefStore::getInt(timeKey(set, level), 0);
    r.bestTenths = tenths > 0 ? tenths : 0;
    return r;
}

bool keep(std::string_view set, int level, int stars, double seconds) {
    const LevelRecord was = read(set, level);
    bool raised = false;
    if (stars > was.stars && stars <= kMaxStars) {
        PrefStore::setInt(starsKey(set, level), stars);
        raised = true;
    }
    const int tenths = tenthsOf(seconds);
    // 0 means no time yet and is tested apart, since no result of tenthsOf() is below it.
    if (was.bestTenths == 0 || tenths < was.bestTenths) {
        PrefStore::setInt(timeKey(set, level), tenths);
        raised = true;
    }
    return raised;
}

int totalStars(std::string_view set, int levels) {
    int total = 0;
    for (int n = 1; n <= levels; ++n) {
        total += read(set, n).stars;
    }
    return total;
}

std::string timeText(int tenths) {
    if (tenths <= 0) {
        return {};
    }
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

} // namespace carpark::records
