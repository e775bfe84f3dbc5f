#include "garage/chosen_marker.h"

#include "platform/pref_store.h"

namespace carpark {

void ChosenMarker::describe(platform::TypeBuilder<ChosenMarker>& t) {
    t.field("key", &ChosenMarker::key)
        .field("value", &ChosenMarker::value)
        .field("intValue", &ChosenMarker::intValue)
        .required("marker", &ChosenMarker::marker);
}

bool ChosenMarker::isCurrent() const {
    if (!value.empty()) {
        return platform::PrefStore::getString(key) == value;
    }
    return platform::PrefStore::getInt(key, 0) == intValue;
}

void ChosenMarker::onFrame() {
    // Every frame: a swatch or rim button writes the key, and the car on show changes which
    // paint key the visible swatches read.
    platform::setActive(marker, isCurrent());
}

} // namespace carpark
