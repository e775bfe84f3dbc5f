/*
 * Fills the complete panel's texts and stars from a level result and its star thresholds. The star
 * count is worked out once by starsFor, lights the row through showStars and goes back to the
 * caller, so the panel and the caller agree on it.
 */
#include "level/results_summary.h"

#include "level/countdown_text.h"

#include <string>

namespace carpark {

void showStars(const std::vector<platform::Ref<platform::Image>>& row, int stars,
               platform::Color lit, platform::Color dim) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (platform::Image* star = row[i].get()) {
            // The index is cast to int so that a negative count dims the row instead of turning
            // into a huge unsigned number; with 2 stars, images 0 and 1 are lit and 2 is dimmed.
            star->color = static_cast<int>(i) < stars ? lit : dim;
        }
    }
}

static void check(const ResultsSummary& s, platform::CheckReport& report) {
    if (s.stars.size() != 3) {
        report.problem(s.object(), "ResultsSummary shows " + std::to_string(s.stars.size()) +
                                       " stars; a level earns up to 3");
    }
}

void ResultsSummary::describe(platform::TypeBuilder<ResultsSummary>& t) {
    t.required("timeLeft", &ResultsSummary::timeLeft)
        .required("coins", &ResultsSummary::coins)
        .required("hits", &ResultsSummary::hits)
        .required("precision", &ResultsSummary::precision)
        .required("nextStar", &ResultsSummary::nextStar)
        .field("stars", &ResultsSummary::stars)
        .field("lit", &ResultsSummary::lit)
        .field("dim", &ResultsSummary::dim)
        .check(&check);
}

int ResultsSummary::show(const LevelResult& r, const StarThresholds& t) {
    const int earned = starsFor(r, t);
    setText(timeLeft, countdownText(r.timeLeft));
    setText(coins, "+" + std::to_string(r.coins));
    setText(hits, std::to_string(r.hits));
    setText(precision, percentText(r.precision));
    setText(nextStar, nextStarText(r, t));
    showStars(stars, earned, lit, dim);
    return earned;
}

} // namespace carpark
