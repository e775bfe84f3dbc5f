// carpark: the game's program. See --help.
#include "app/check.h"
#include "app/device_services.h"
#include "app/game.h"
#include "app/headless.h"
#include "app/options.h"
#include "app/playtest.h"
#include "app/replay_cli.h"
#include "app/window_run.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/scene.h"

#if defined(CARPARK_DESKTOP) && __has_include("app/desktop/desktop.h")
#include "app/desktop/desktop.h"
#include "app/desktop/gl_preload.h"
#include "app/desktop/media_check.h"
#include "app/desktop/message_box.h"
#include "platform/resources.h"
// Defined when the desktop build is asked for and its header is present. The code below tests this
// one name, so the two conditions stay in one place.
#define CARPARK_HAS_WINDOW 1
#endif

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifndef CARPARK_VERSION
#define CARPARK_VERSION "dev"
#endif

namespace {

// Plays the game from setup to exit code. The order matters: device services go in before the
// engine is made, and prepareGame supplies the build list that the start scene is taken from.
int play(const carpark::app::Options& options) {
    using namespace carpark::app;
    installDeviceServices();
#ifdef CARPARK_HAS_WINDOW
    // The window's GL libraries load while the engine starts (not for a game that cannot start
    // for want of its content).
    std::unique_ptr<carpark::desktop::GlPreload> preload;
    std::error_code ec;
    if (!options.headless && std::filesystem::is_directory(contentFolder(options), ec)) {
        preload = std::make_unique<carpark::desktop::GlPreload>(
            carpark::desktop::GlPreload::Warmup::compiler);
    }
#endif
    if (!prepareGame(options)) {
        return 1;
    }
    auto engine = makeEngine(options.seed);
    if (!engine->loadSceneNow(platform::Scenes::startIndex())) {
        platform::PrefStore::close();
        return 1;
    }
    int code = 0;
    if (options.headless) {
        code = runHeadless(*engine, options);
    } else {
#ifdef CARPARK_HAS_WINDOW
        // A script first brings the game where a screenshot or a session should start.
        int failed = runScript(*engine, options);
        // The script may itself have asked for a scene that could not be loaded. No window opens
        // then, but endWindowRun below is still called, since the script as such did not fail.
        if (failed == 0 && engine->loadFailure().empty()) {
            carpark::desktop::DesktopOptions d;
            d.width = options.width;
            d.height = options.height;
            d.fullscreen = options.fullscreen;
            d.screenshot = options.screenshot.string();
            d.frames = options.frames;
            d.quality = options.quality;
            d.printStats = options.stats;
            // Null when the preload was not started. The preload object belongs to play and
            // outlives the call.
            d.preload = preload.get();
            code = carpark::desktop::runDesktop(*engine, d);
        }
        // A script failure has already been logged by runScript and keeps its own code. Otherwise
        // a nonzero result from endWindowRun replaces the code the window returned.
        if (failed == 0) {
            failed = endWindowRun(*engine, options, [](const std::string& message) {
                carpark::desktop::showErrorBox("carpark", message);
            });
        }
        if (failed != 0) {
            // The engine goes before the store closes, so objects destroyed with it still find the
            // store open. The normal exit below keeps the same order.
            engine.reset();
            platform::PrefStore::close();
            return failed;
        }
#else
        platform::Log::error("this build has no window; run with --headless");
        code = 2;
#endif
    }
    engine.reset();
    platform::PrefStore::close();
    return code;
}

int run(const std::vector<std::string>& args) {
    carpark::app::Options options;
    std::string error;
    if (!carpark::app::parseOptions(args, options, error)) {
        std::fprintf(stderr, "carpark: %s\n", error.c_str());
        return 2;
    }
    // Help and version are answered before a command is looked at, so "check --help" prints the
    // help and checks nothing. With both flags given, help wins.
    if (options.help) {
        std::fputs(carpark::app::helpText(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("carpark %s\n", CARPARK_VERSION);
        return 0;
    }
    if (options.command == "check") {
#ifdef CARPARK_HAS_WINDOW
        // Installed before runCheck, which is what uses it. The content root is asked for when the
        // function is called, not here, so a root set in the meantime is the one used.
        carpark::app::setMediaCheck([](std::string_view kind, const std::string& name) {
            return carpark::desktop::checkMedia(platform::Resources::contentRoot(), kind, name);
        });
#endif
        return carpark::app::runCheck(options, std::cout);
    }
    if (options.command == "playtest") {
        return carpark::app::runPlaytest(options, std::cout, std::cerr);
    }
    if (options.command == "replay") {
        return carpark::app::runReplay(options, std::cout, std::cerr);
    }
    // parseOptions sets a command for check, playtest and replay, so anything that gets here is a
    // plain game run.
    return play(options);
}

} // namespace

int main(int argc, char** argv) {
    // Nothing is meant to throw this far; should something still (a file system the library
    // refuses, memory running out), the player gets a message and a failure status, not an abort.
    try {
        // The program's own name is left out, so a command word, when there is one, is args[0].
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "carpark: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "carpark: an unexpected error ended the program\n");
    }
    // Both handlers end here, giving the same status as a game that could not start.
    return 1;
}
