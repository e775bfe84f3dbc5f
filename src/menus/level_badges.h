#pragma once
// What the menus show of the level records: each level button's stars and best time, and the
// main menus' star total.
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/ui.h"

#include <string>
#include <vector>

namespace carpark {

/// On a level button: the best stars (lit of its three) and the best time of its level.
class LevelBadge : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<LevelBadge>& t);

    std::string set; // "easy", "hard" or "career"
    int level = 0;   // 1-based
    std::vector<platform::Ref<platform::Image>> stars;
    platform::Ref<platform::Text> best;
    platform::Color lit{1.0f, 0.8f, 0.2f, 1.0f};
    platform::Color dim{0.3f, 0.32f, 0.38f, 1.0f};
    /// The row of stars, hidden while the level has none: where a padlock covers the button
    /// of a level not yet played, dim stars under it would only clutter it.
    platform::Ref<platform::SceneObject> row;
    bool hideUntilEarned = false;

    void onStart() override;
    /// Shows what is stored now.
    void refresh();
};

/// On a text: the stars earned over the levels of the named sets, out of all there are
/// ("31 / 54 stars").
class StarTotal : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<StarTotal>& t);

    std::vector<std::string> sets;
    int levels = 0; // levels in each set

    void onStart() override;
    void refresh();
};

} // namespace carpark
