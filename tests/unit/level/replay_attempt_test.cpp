// Which attempt is kept as a level's best: more stars wins, and on equal stars the quicker.
#include "level/replay_attempt.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets only the outcome, stars and seconds, the values the cases below vary; the other fields keep
// their defaults.
platform::Replay attempt(const char* outcome, int stars, double seconds) {
    platform::Replay r;
    r.outcome = outcome;
    r.stars = stars;
    r.seconds = seconds;
    return r;
}

// Stars are compared before time, so 3 stars in 40 s beat 2 in 20 s. On equal stars the candidate
// must be strictly quicker: a tie at 20 s keeps the old best. A failed attempt is not kept even
// when there is nothing to replace.
TEST(BestAttempt, MoreStarsWinThenTheQuickerOnEqualStars) {
    struct Case {
        const char* name;
        platform::Replay candidate;
        std::optional<platform::Replay> kept;
        bool beats;
    };
    const Case cases[] = {
        {"a failed attempt, with nothing kept", attempt("failed", 0, 10), std::nullopt, false},
        {"a park, with nothing kept", attempt("completed", 1, 90), std::nullopt, true},
        {"a park over a kept failure", attempt("completed", 1, 90), attempt("failed", 0, 5), true},
        {"more stars, slower", attempt("completed", 3, 40), attempt("completed", 2, 20), true},
        {"fewer stars, quicker", attempt("completed", 2, 20), attempt("completed", 3, 40), false},
        {"equal stars, quicker", attempt("completed", 2, 19.5), attempt("completed", 2, 20), true},
        {"equal stars, slower", attempt("completed", 2, 20.5), attempt("completed", 2, 20), false},
        {"equal stars, as quick", attempt("completed", 2, 20), attempt("completed", 2, 20), false},
        // A best kept before stars were recorded counts as the one star every park earns.
        {"one star, quicker than an old best", attempt("completed", 1, 19), attempt("completed", 0, 20),
         true},
        {"one star, slower than an old best", attempt("completed", 1, 21), attempt("completed", 0, 20),
         false},
        {"two stars, slower than an old best", attempt("completed", 2, 60),
         attempt("completed", 0, 20), true},
    };
    for (const Case& c : cases) {
        // An empty optional becomes a null pointer, which stands for no kept attempt. A kept park
        // with 0 stars is weighed as 1: one star in 21 s loses to it at 20 s, although 1 is more
        // than 0.
        EXPECT_EQ(carpark::replay::beats(c.candidate, c.kept ? &*c.kept : nullptr), c.beats)
            << c.name;
    }
}

} // namespace
