/*
 * Holds the one configuration record, names its fields for the loader and loads it on demand. A
 * successful load is kept in a static pointer that later calls return.
 */
#include "prefs/settings.h"

#include "platform/resources.h"

namespace carpark {

std::unique_ptr<Settings> Settings::s_instance;

void Settings::describe(platform::TypeBuilder<Settings>& t) {
    t.field("UseCarSelection", &Settings::UseCarSelection)
        .field("UseCarCustomization", &Settings::UseCarCustomization)
        .field("UseModeSelection", &Settings::UseModeSelection)
        .field("LockLevels", &Settings::LockLevels)
        .field("TotalLevels", &Settings::TotalLevels)
        .field("sprite", &Settings::sprite)
        .field("font", &Settings::font)
        .field("SingleSpriteMode", &Settings::SingleSpriteMode)
        .field("SingleFontMode", &Settings::SingleFontMode)
        .field("LevelsTime", &Settings::LevelsTime)
        .field("UseTime", &Settings::UseTime)
        .field("TestingMode", &Settings::TestingMode)
        .field("LevelToLoad", &Settings::LevelToLoad);
}

Settings* Settings::Instance() {
    if (!s_instance) {
        // Filled apart from s_instance, so a failed load is dropped here and the pointer stays
        // null for the next call to retry.
        auto loaded = std::make_unique<Settings>();
        // A half-read record is never published: readers see a whole record or none.
        if (platform::Resources::loadRecord("Settings", *loaded)) {
            s_instance = std::move(loaded);
        }
    }
    return s_instance.get();
}

void Settings::unloadInstance() {
    // Destroys the record: pointers from Instance() and references from menuSettings() to it
    // dangle afterwards.
    s_instance.reset();
}

} // namespace carpark
