#pragma once
// Stars for a finished level, from a small record of the run and the level's thresholds. Both
// flows' controllers fill the record their own way and score it here, so a level is graded
// alike whichever flow runs it.
#include <string>

namespace carpark {

/// How a completed run went.
struct LevelResult {
    int timeLeft = 0;       // countdown seconds left when the car was parked
    int coins = 0;          // coins the level earned
    int hits = 0;           // obstacles hit (crashes) in this attempt
    float precision = 0.0f; // how well the car was parked, 0..1
    double seconds = 0.0;   // game time from the level's start to the park
};

/// What one star above the first asks of a run: all three at once.
struct StarBar {
    int timeLeft = 0;       // at least this many seconds left
    int maxHits = 0;        // at most this many hits
    float precision = 0.0f; // at least this precision
};

/// A level's bars for the second and the third star; the third is at least as strict.
struct StarThresholds {
    StarBar two;
    StarBar three;
};

bool meets(const LevelResult& r, const StarBar& bar);

/// 1 to 3: a completed level always earns one star, each bar met in turn one more.
int starsFor(const LevelResult& r, const StarThresholds& t);

/// What the next star needs, naming only what this run fell short of, or that none is left
/// ("Next star: 20 s left, no hits, 85% precision").
std::string nextStarText(const LevelResult& r, const StarThresholds& t);

/// Precision as a whole percentage for the screen ("82%").
std::string percentText(float precision);

/// The car's pose as it touched a bay that completes on a touch, in the bay's own frame.
struct BayTouch {
    float lateral = 0.0f;   // distance of the car's pivot from the bay's centre line, m
    float halfWidth = 1.0f; // half the width of the bay's volume, m
    float alignment = 1.0f; // |cos| of the angle between the car's and the bay's axes
    float speedKmh = 0.0f;  // how fast the car was moving, either way
};

/// 0..1, the mean of three parts: centred between the lines, lined up with them, nearly
/// stopped. Lined up grades as the career's graded bay does (nothing at 0.85, full at 1).
float touchPrecision(const BayTouch& t);

} // namespace carpark
