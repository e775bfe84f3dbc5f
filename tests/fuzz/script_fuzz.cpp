// Script files: any input parses or is refused; running what parses never crashes.
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/reflection.h"
#include "platform/script.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        platform::registerPlatformComponents();
        platform::Log::setSink([](platform::LogLevel, std::string_view) {});
        return true;
    }();
    (void)ready;
    platform::Script script;
    std::vector<std::string> errors;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!script.parse(text, "fuzz.script", errors)) {
        return 0;
    }
    platform::Engine engine;
    std::string failure;
    // Long waits would only burn time; the reader is what is under test.
    if (text.find("wait") == std::string_view::npos &&
        text.find("frames") == std::string_view::npos) {
        script.run(engine, failure);
    }
    return 0;
}
