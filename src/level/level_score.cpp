/*
 * Grades a finished run against a level's star bars and words what is missing for the next star.
 * starsFor, nextStarText and percentText share one rounding rule, so the stars, the hint and the
 * percentage shown agree. touchPrecision separately turns a bay touch into the 0..1 precision.
 */
#include "level/level_score.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace carpark {

namespace {
constexpr float kAlignedNone = 0.85f; // the graded bay's own bar for "lined up"
constexpr float kStoppedKmh = 3.0f;   // at or below: stopped
constexpr float kMovingKmh = 15.0f;   // at or above: not stopped at all

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Whole percent, rounded down so that a shown 80% never fails an 80% bar.
int percentOf(float precision) {
    // The small addend absorbs float error: a product of 79.99999 becomes 80, while 79.9 still
    // gives 79.
    return static_cast<int>(std::floor(clamp01(precision) * 100.0f + 1e-4f));
}
} // namespace

bool meets(const LevelResult& r, const StarBar& bar) {
    return r.timeLeft >= bar.timeLeft && r.hits <= bar.maxHits &&
           percentOf(r.precision) >= percentOf(bar.precision);
}

int starsFor(const LevelResult& r, const StarThresholds& t) {
    // The second bar gates the third: a run that misses it gets one star even if it would meet the
    // other.
    if (!meets(r, t.two)) {
        return 1;
    }
    return meets(r, t.three) ? 3 : 2;
}

std::string nextStarText(const LevelResult& r, const StarThresholds& t) {
    const int stars = starsFor(r, t);
    if (stars >= 3) {
        return "All three stars!";
    }
    const StarBar& bar = stars == 1 ? t.two : t.three;
    std::vector<std::string> needs;
    if (r.timeLeft < bar.timeLeft) {
        needs.push_back(std::to_string(bar.timeLeft) + " s left");
    }
    if (r.hits > bar.maxHits) {
        needs.push_back(bar.maxHits == 0 ? "no hits"
                                         : "at most " + std::to_string(bar.maxHits) +
                                               (bar.maxHits == 1 ? " hit" : " hits"));
    }
    if (percentOf(r.precision) < percentOf(bar.precision)) {
        needs.push_back(percentText(bar.precision) + " precision");
    }
    std::string text = "Next star: ";
    for (std::size_t i = 0; i < needs.size(); ++i) {
        text += (i ? ", " : "") + needs[i];
    }
    return text;
}

std::string percentText(float precision) {
    return std::to_string(percentOf(precision)) + "%";
}

float touchPrecision(const BayTouch& t) {
    // A pivot 0.5 m off in a bay of half width 1.25 m scores 0.6; a width of zero or less scores 0
    // instead of dividing.
    const float centred =
        t.halfWidth > 0 ? clamp01(1.0f - std::fabs(t.lateral) / t.halfWidth) : 0.0f;
    // The absolute value lets a car parked backwards score the same. An alignment of 0.94 gives
    // 0.09 / 0.15 = 0.6.
    const float lined = clamp01((std::fabs(t.alignment) - kAlignedNone) / (1.0f - kAlignedNone));
    // At 9 km/h this is 6 / 12 = 0.5.
    const float stopped =
        clamp01((kMovingKmh - std::fabs(t.speedKmh)) / (kMovingKmh - kStoppedKmh));
    return (centred + lined + stopped) / 3.0f;
}

} // namespace carpark
