#pragma once
// The read-only configuration record, loaded once from the packaged resource "Settings".
#include "platform/reflection.h"

#include <memory>
#include <vector>

namespace carpark {

class Settings {
  public:
    static void describe(platform::TypeBuilder<Settings>& t);

    /// The loaded record; the first call loads "Resources/Settings.json". Null while the
    /// resource is missing or bad (each call then tries again, with one logged error each).
    static Settings* Instance();
    /// Forgets the loaded record, so the next Instance() loads afresh (tests, content reload).
    static void unloadInstance();

    bool UseCarSelection = false;
    bool UseCarCustomization = false;
    bool UseModeSelection = false;
    bool LockLevels = false;
    int TotalLevels = 0;
    platform::SpriteRef sprite;
    platform::FontRef font;
    bool SingleSpriteMode = false;
    bool SingleFontMode = false;
    /// Time limit of career level n in element n - 1, seconds.
    std::vector<int> LevelsTime;
    bool UseTime = false;
    bool TestingMode = false;
    int LevelToLoad = 0;

  private:
    static std::unique_ptr<Settings> s_instance;
};

/// The configuration record, or a record of defaults (every page off, no levels) while the
/// resource is missing: the menus and the garage then show what they can instead of failing.
inline const Settings& menuSettings() {
    if (const Settings* s = Settings::Instance()) {
        return *s;
    }
    static const Settings defaults;
    return defaults;
}

} // namespace carpark
