/*
 * Keeps one process-wide weak reference to the showcase that registered last, replacing any
 * earlier one.
 */
#include "prefs/car_showcase.h"

namespace carpark {

namespace {
platform::Ref<CarShowcase> g_current;
} // namespace

platform::Ref<CarShowcase> CarShowcase::current() {
    return g_current;
}

void CarShowcase::becomeCurrent() {
    g_current = this;
}

} // namespace carpark
