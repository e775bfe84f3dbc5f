#include "level/level_score.h"

#include <gtest/gtest.h>

namespace {

using carpark::BayTouch;
using carpark::LevelResult;
using carpark::StarThresholds;

// Two stars: 20 s left, at most 1 hit, 60%; three: 30 s, no hits, 80%.
constexpr StarThresholds kBars{{20, 1, 0.6f}, {30, 0, 0.8f}};

LevelResult run(int left, int hits, float precision) {
    LevelResult r;
    r.timeLeft = left;
    r.hits = hits;
    r.precision = precision;
    return r;
}

struct StarCase {
    int left;
    int hits;
    float precision;
    int stars;
    const char* next;
};

TEST(LevelScore, StarsFollowTheBarsMetInTurn) {
    const StarCase cases[] = {
        {40, 0, 0.95f, 3, "All three stars!"},
        {30, 0, 0.80f, 3, "All three stars!"}, // exactly at every bar of the third
        {29, 0, 0.95f, 2, "Next star: 30 s left"},
        {40, 1, 0.95f, 2, "Next star: no hits"},
        {40, 0, 0.799f, 2, "Next star: 80% precision"}, // shows 79%: not 80
        {20, 1, 0.60f, 2, "Next star: 30 s left, no hits, 80% precision"},
        {19, 0, 0.95f, 1, "Next star: 20 s left"},
        {40, 2, 0.95f, 1, "Next star: at most 1 hit"},
        {40, 0, 0.59f, 1, "Next star: 60% precision"},
        {0, 5, 0.0f, 1, "Next star: 20 s left, at most 1 hit, 60% precision"},
    };
    for (const StarCase& c : cases) {
        const LevelResult r = run(c.left, c.hits, c.precision);
        EXPECT_EQ(carpark::starsFor(r, kBars), c.stars)
            << c.left << " s, " << c.hits << " hits, " << c.precision;
        EXPECT_EQ(carpark::nextStarText(r, kBars), c.next)
            << c.left << " s, " << c.hits << " hits, " << c.precision;
    }
}

TEST(LevelScore, ThirdStarNeedsTheSecondBarToo) {
    // A third bar laxer than the second in one respect still cannot skip the second.
    const StarThresholds odd{{20, 0, 0.6f}, {10, 0, 0.6f}};
    EXPECT_EQ(carpark::starsFor(run(15, 0, 0.9f), odd), 1);
}

TEST(LevelScore, PrecisionIsShownInWholePercentRoundedDown) {
    EXPECT_EQ(carpark::percentText(0.829f), "82%");
    EXPECT_EQ(carpark::percentText(1.0f), "100%");
    EXPECT_EQ(carpark::percentText(-0.2f), "0%");
    EXPECT_EQ(carpark::percentText(0.58f), "58%"); // not 57 from 0.58f * 100 = 57.99...
}

struct TouchCase {
    float lateral, alignment, speed;
    float precision;
};

TEST(LevelScore, TouchPrecisionGradesCentredLinedUpAndStopped) {
    const TouchCase cases[] = {
        {0.0f, 1.0f, 0.0f, 1.0f},      // perfect
        {0.0f, -1.0f, -2.0f, 1.0f},    // reversed in, as good
        {1.0f, 1.0f, 0.0f, 2.0f / 3},  // a pivot at the volume's edge: not centred
        {0.5f, 1.0f, 0.0f, 5.0f / 6},  // half way
        {0.0f, 0.85f, 0.0f, 2.0f / 3}, // 31.8 degrees off: not lined up at all
        {0.0f, 1.0f, 15.0f, 2.0f / 3}, // driven in at speed: not stopped
        {0.0f, 1.0f, 9.0f, 1.0f / 3 + 1.0f / 3 + 0.5f / 3},
        {3.0f, 0.0f, 40.0f, 0.0f}, // across the bay at speed
    };
    for (const TouchCase& c : cases) {
        BayTouch t;
        t.lateral = c.lateral;
        t.halfWidth = 1.0f;
        t.alignment = c.alignment;
        t.speedKmh = c.speed;
        EXPECT_NEAR(carpark::touchPrecision(t), c.precision, 1e-4f)
            << c.lateral << " m, " << c.alignment << ", " << c.speed << " km/h";
    }
}

} // namespace
