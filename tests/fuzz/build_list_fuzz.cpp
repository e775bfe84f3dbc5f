// Build lists: any input loads or is refused with a message.
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/scene.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// Writes each input to a file and loads it by path as a build list, so reading the file is
// exercised along with parsing it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Set up once, on the first input; the process id keeps parallel fuzzers apart.
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("carpark-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d / "builds");
        platform::Resources::setContentRoot(d);
        platform::Log::setSink([](platform::LogLevel, std::string_view) {});
        return d;
    }();
    {
        // The block closes the stream, flushing the bytes before the load.
        std::ofstream out(dir / "builds/fuzz.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::Scenes::loadBuildList("builds/fuzz.json");
    return 0;
}
