#pragma once
// The results of a completed level on its complete panel, in both flows: time left, coins
// earned, hits, parking precision, the stars and what the next star needs.
#include "level/level_score.h"
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/ui.h"

#include <vector>

namespace carpark {

/// Lights the first `stars` images of a row and dims the rest.
void showStars(const std::vector<platform::Ref<platform::Image>>& row, int stars,
               platform::Color lit, platform::Color dim);

class ResultsSummary : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<ResultsSummary>& t);

    platform::Ref<platform::Text> timeLeft, coins, hits, precision, nextStar;
    std::vector<platform::Ref<platform::Image>> stars;
    platform::Color lit{1.0f, 0.8f, 0.2f, 1.0f};
    platform::Color dim{0.3f, 0.32f, 0.38f, 1.0f};

    /// Fills the panel for a run; the stars it earned.
    int show(const LevelResult& r, const StarThresholds& t);
};

} // namespace carpark
