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
#include "prefs/game_settings.h"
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

std::vector<std::filesystem::path> contentCandidates(const Options& options,
                                                     const std::filesystem::path& exeDir) {
    if (!options.content.empty()) {
        return {options.content};
    }
    if (const char* env = std::getenv("CARPARK_CONTENT"); env && *env) {
        return {env};
    }
    std::vector<std::filesystem::path> out;
    if (!exeDir.empty()) {
        out.push_back(exeDir / "content");
        out.push_back((exeDir / ".." / "share" / "carpark" / "content").lexically_normal());
    }
    out.emplace_back("content");
    return out;
}

std::filesystem::path executableDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

namespace {
bool isFolder(const std::filesystem::path& p) {
    // The non-throwing form: a path the system refuses (too long, no access) is just not there.
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}
} // namespace

std::filesystem::path contentFolder(const Options& options) {
    const auto candidates = contentCandidates(options, executableDir());
    for (const auto& c : candidates) {
        if (isFolder(c)) {
            return c;
        }
    }
    return candidates.front();
}

std::string buildListOf(const std::string& flow) {
    return "builds/" + flow + ".json";
}

bool prepareGame(const Options& options) {
    std::filesystem::path content = contentFolder(options);
    if (!isFolder(content)) {
        std::string looked;
        for (const auto& c : contentCandidates(options, executableDir())) {
            looked += (looked.empty() ? "" : ", ") + c.string();
        }
        platform::Log::error("the content folder does not exist; looked in " + looked +
                             " (see --content)");
        return false;
    }
    platform::Resources::setContentRoot(content);
    registerAllTypes();
    std::filesystem::path store = platform::PrefStore::defaultFile(options.dataDir);
    // A store that cannot be written leaves the game playable, the player told that nothing is
    // saved; only a second game on the same store is refused, as the two would undo each other.
    if (!platform::PrefStore::open(store) && platform::PrefStore::isInUse()) {
        platform::Log::error(store.string() +
                             ": another running game is using it; the game will not start");
        return false;
    }
    // Before the window opens, so a drawing quality the player chose is the one it starts with.
    prefs::loadAndApplySettings();
    return platform::Scenes::loadBuildList(buildListOf(options.flow));
}

} // namespace carpark::app
