/*
 * Pairs a raw host pointer with a weak component reference that tells current() whether the
 * pointer is still usable.
 */
#include "level_objects/level_host.h"

namespace carpark {

namespace {
platform::Ref<platform::Component> g_hostComponent;
LevelHost* g_host = nullptr;
} // namespace

LevelHost* LevelHost::current() {
    return g_hostComponent ? g_host : nullptr;
}

void LevelHost::becomeCurrent(platform::Component& self, LevelHost& host) {
    g_hostComponent = &self;
    g_host = &host;
}

} // namespace carpark
