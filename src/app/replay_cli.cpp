/*
 * Plays a recorded attempt again and compares its end with the recording. The file is read first,
 * because its settings decide which build list is loaded. The attempt then runs in a headless
 * engine against a temporary preference store, with only error log lines let through. The sink,
 * store and folder are restored or removed before the result is looked at, so a refused attempt
 * cleans up as well.
 */
#include "app/replay_cli.h"

#include "app/game.h"
#include "level/replay_attempt.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/resources.h"
#include "platform/scene.h"

#include <cstdio>
#include <unistd.h>

namespace carpark::app {

int runReplay(const Options& options, std::ostream& out, std::ostream& err) {
    auto replay = std::make_shared<platform::Replay>();
    std::string why;
    if (!replay::readReplay(options.replayFile, *replay, why)) {
        err << "replay: refused: " << why << "\n";
        return 2;
    }
    // Only a text value of exactly "career" picks that flow; a missing setting, a non-text one or
    // any other word falls back to "difficulty".
    const platform::ReplaySetting* set = replay->setting("@set");
    const std::string flow = set && set->isText && set->text == "career" ? "career" : "difficulty";
    platform::Resources::setContentRoot(contentFolder(options));
    registerAllTypes();
    if (!platform::Scenes::loadBuildList(buildListOf(flow))) {
        err << "replay: the " << flow << " flow's build list cannot be read\n";
        return 2;
    }
    // A private store: the attempt's own values go in, the player's progress is never touched.
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("carpark-replay-" + std::to_string(getpid()));
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::permissions(dir, fs::perms::owner_all, ec);
    if (ec || !platform::PrefStore::open(dir / "prefs.db")) {
        err << "replay: cannot make a private store in " << dir.string() << "\n";
        return 2;
    }
    auto previous = platform::Log::setSink([&err](platform::LogLevel level, std::string_view m) {
        if (level == platform::LogLevel::Error) {
            err << "error: " << m << "\n";
        }
    });
    replay::PlayResult result;
    {
        // The inner scope destroys the engine while the private store is still open and the quiet
        // log sink still in place.
        auto engine = makeEngine(options.seed);
        result = replay::playHeadless(*engine, replay);
    }
    platform::Log::setSink(std::move(previous));
    platform::PrefStore::close();
    fs::remove_all(dir, ec);

    if (!result.played) {
        err << "replay: refused: " << options.replayFile.string() << ": " << result.why << "\n";
        return 2;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%s in %.2f s, final state %s\n", result.outcome.c_str(),
                  result.seconds, platform::hashText(result.finalHash).c_str());
    out << line;
    // The outcome and the final hash decide; the seconds are printed but not compared.
    const bool same = result.outcome == replay->outcome && result.finalHash == replay->finalHash;
    if (same) {
        out << "as recorded\n";
        return 0;
    }
    std::snprintf(line, sizeof line, "NOT as recorded: it was %s in %.2f s, final state %s\n",
                  replay->outcome.c_str(), replay->seconds,
                  platform::hashText(replay->finalHash).c_str());
    out << line;
    return 1;
}

} // namespace carpark::app
