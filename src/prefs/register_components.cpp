/*
 * Ties the name that Settings::Instance() loads by to its type.
 */
#include "prefs/register_components.h"

#include "prefs/settings.h"

namespace carpark {

void registerPrefsComponents() {
    platform::TypeRegistry::registerRecord<Settings>("Settings");
}

} // namespace carpark
