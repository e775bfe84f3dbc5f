/*
 * Puts the stored level records on the menus, as one level's stars and best time or as a sum over
 * several sets. Both components work alike: onStart calls refresh, which is also registered as a
 * handler so that it can be run again. Nothing is cached, so a refresh shows the records as they
 * stand at that moment. The checks attached in describe only report bad field values; refresh
 * itself tests none of them.
 */
#include "menus/level_badges.h"

#include "level/results_summary.h"
#include "prefs/level_records.h"

namespace carpark {

namespace {
// The match is exact and case-sensitive, so "Easy" is reported where "easy" passes.
bool knownSet(const std::string& set) {
    return set == records::kEasy || set == records::kHard || set == records::kCareer;
}
} // namespace

static void checkBadge(const LevelBadge& b, platform::CheckReport& report) {
    if (!knownSet(b.set)) {
        report.problem(b.object(), "LevelBadge.set \"" + b.set +
                                       "\" is none of \"easy\", \"hard\", \"career\"");
    }
    if (b.level < 1) {
        report.problem(b.object(),
                       "LevelBadge.level " + std::to_string(b.level) + " names no level");
    }
    // The row matters only with hideUntilEarned set, because refresh touches it in no other case.
    if (b.hideUntilEarned && !b.row) {
        report.problem(b.object(), "LevelBadge hides its stars until earned but has no row");
    }
    if (b.stars.size() != 3) {
        report.problem(b.object(), "LevelBadge shows " + std::to_string(b.stars.size()) +
                                       " stars; a level earns up to 3");
    }
}

void LevelBadge::describe(platform::TypeBuilder<LevelBadge>& t) {
    t.field("set", &LevelBadge::set)
        .field("level", &LevelBadge::level)
        .field("stars", &LevelBadge::stars)
        .required("best", &LevelBadge::best)
        .field("lit", &LevelBadge::lit)
        .field("dim", &LevelBadge::dim)
        .field("row", &LevelBadge::row)
        .field("hideUntilEarned", &LevelBadge::hideUntilEarned)
        .handler("refresh", &LevelBadge::refresh)
        .check(&checkBadge);
}

void LevelBadge::onStart() {
    refresh();
}

void LevelBadge::refresh() {
    const records::LevelRecord r = records::read(set, level);
    showStars(stars, r.stars, lit, dim);
    if (hideUntilEarned) {
        setActive(row, r.stars > 0);
    }
    // A best time of 0 means none is stored; writing an empty text then clears whatever the label
    // held before.
    setText(best, r.bestTenths > 0 ? "BEST " + records::timeText(r.bestTenths) : "");
}

static void checkTotal(const StarTotal& s, platform::CheckReport& report) {
    if (!s.object().getComponent<platform::Text>()) {
        report.problem(s.object(), "StarTotal has no Text to show the total on");
    }
    if (s.sets.empty() || s.levels < 1) {
        report.problem(s.object(), "StarTotal counts no levels");
    }
    for (const std::string& set : s.sets) {
        if (!knownSet(set)) {
            report.problem(s.object(), "StarTotal set \"" + set +
                                           "\" is none of \"easy\", \"hard\", \"career\"");
        }
    }
}

void StarTotal::describe(platform::TypeBuilder<StarTotal>& t) {
    t.field("sets", &StarTotal::sets)
        .field("levels", &StarTotal::levels)
        .handler("refresh", &StarTotal::refresh)
        .check(&checkTotal);
}

void StarTotal::onStart() {
    refresh();
}

void StarTotal::refresh() {
    int earned = 0;
    for (const std::string& set : sets) {
        earned += records::totalStars(set, levels);
    }
    // One level count serves every set: 2 sets of 9 levels give 2 * 9 * 3 = 54. A set named twice
    // counts twice on both sides of the slash.
    const int all = static_cast<int>(sets.size()) * levels * 3;
    if (auto* text = object().getComponent<platform::Text>()) {
        text->text = std::to_string(earned) + " / " + std::to_string(all) + " stars";
    }
}

} // namespace carpark
