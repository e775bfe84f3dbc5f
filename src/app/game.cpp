#include "app/game.h"

#include "ads/register_components.h"
#include "camera/register_components.h"
#include "garage/register_components.h"
#include "level/register_components.h"
#include "level_objects/register_components.h"
#include "menus/register_components.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/reflection.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/standard_systems.h"
#include "prefs/register_components.h"

#include <cstdlib>

namespace carpark::app {

void registerAllTypes() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    platform::registerPlatformComponents();
    registerPrefsComponents();
    registerLevelObjectsComponents();
    registerLevelComponents();
    registerGarageComponents();
    registerMenusComponents();
    registerCameraComponents();
    registerAdsComponents();
}

std::unique_ptr<platform::Engine> makeEngine(std::uint32_t seed) {
    platform::Engine::Options o;
    o.seed = seed;
    auto engine = std::make_unique<platform::Engine>(o);
    platform::installStandardSystems(*engine);
    return engine;
}

std::filesystem::path contentFolder(const Options& options) {
    if (!options.content.empty()) {
        return options.content;
    }
    if (const char* env = std::getenv("CARPARK_CONTENT"); env && *env) {
        return env;
    }
    return "content";
}

std::string buildListOf(const std::string& flow) { return "builds/" + flow + ".json"; }

bool prepareGame(const Options& options) {
    std::filesystem::path content = contentFolder(options);
    // The non-throwing form: a path the system refuses (too long, no access) is just not there.
    std::error_code ec;
    if (!std::filesystem::is_directory(content, ec)) {
        platform::Log::error(content.string() + ": the content folder does not exist (see --content)");
        return false;
    }
    platform::Resources::setContentRoot(content);
    registerAllTypes();
    std::filesystem::path store = platform::PrefStore::defaultFile(options.dataDir);
    if (!platform::PrefStore::open(store)) {
        platform::Log::error(store.string() + ": progress cannot be stored; the game will not start");
        return false;
    }
    return platform::Scenes::loadBuildList(buildListOf(options.flow));
}

} // namespace carpark::app
