// Scene and prefab files: any input gives a scene or messages, never a crash.
#include "platform/engine.h"
#include "platform/reflection.h"
#include "platform/resources.h"
#include "platform/scene_loader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Loads the input as scene text and, if a scene comes out, activates it and runs two frames, so
// its components are exercised as well as the parser.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        platform::registerPlatformComponents();
        return true;
    }();
    (void)ready;
    // A new engine per input keeps one scene from affecting the next.
    platform::Engine engine;
    std::vector<std::string> errors;
    auto scene = platform::SceneLoader::loadText(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", errors);
    if (scene) {
        engine.activateScene(std::move(scene));
        engine.runFrames(2);
    }
    return 0;
}
