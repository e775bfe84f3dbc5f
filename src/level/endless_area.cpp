/*
 * Reads the stored mode once, at creation, and switches each direct child on or off; an unset mode
 * counts as career and hides them.
 */
#include "level/endless_area.h"

#include "platform/pref_store.h"
#include "prefs/preference_keys.h"

namespace carpark {

namespace keys = preference_keys;

void EndlessArea::describe(platform::TypeBuilder<EndlessArea>& t) {
    (void)t;
}

void EndlessArea::onCreate() {
    const bool career =
        platform::PrefStore::getString(keys::Mode, keys::values::Career) == keys::values::Career;
    for (const auto& child : object().children()) {
        child->setActive(!career);
    }
}

} // namespace carpark
