/*
 * Runs the game without drawing. The script's text is read, parsed and run against the engine
 * first, then the requested frames pass, and a scene load failure noted by the engine becomes the
 * exit code. A script that fails ends the run before those frames, so its code is the one
 * reported. With no script given, runScript returns 0 and leaves the engine untouched.
 */
#include "app/headless.h"

#include "platform/log.h"
#include "platform/script.h"

#include <fstream>
#include <sstream>

namespace carpark::app {

int runScript(platform::Engine& engine, const Options& options) {
    if (!options.script.empty()) {
        // A folder opens as an empty stream and would pass as an empty script.
        std::error_code ec;
        std::ifstream in;
        if (std::filesystem::is_regular_file(options.script, ec)) {
            in.open(options.script, std::ios::binary);
        }
        // One test covers a missing path, a folder and a regular file that refused to open: the
        // stream is closed in all three cases.
        if (!in.is_open()) {
            platform::Log::error(options.script.string() + ": the script cannot be read");
            return 2;
        }
        std::ostringstream text;
        text << in.rdbuf();
        platform::Script script;
        std::vector<std::string> errors;
        if (!script.parse(text.str(), options.script.string(), errors)) {
            for (const std::string& e : errors) {
                platform::Log::error(e);
            }
            return 2;
        }
        std::string failure;
        if (!script.run(engine, failure)) {
            platform::Log::error(failure);
            return 1;
        }
    }
    return 0;
}

int loadFailureCode(const platform::Engine& engine) {
    if (engine.loadFailure().empty()) {
        return 0;
    }
    platform::Log::error("the game cannot go on: " + engine.loadFailure());
    return 1;
}

int runHeadless(platform::Engine& engine, const Options& options) {
    if (int code = runScript(engine, options); code != 0) {
        return code;
    }
    engine.runFrames(options.frames);
    return loadFailureCode(engine);
}

} // namespace carpark::app
