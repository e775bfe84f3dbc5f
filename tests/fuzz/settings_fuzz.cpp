// The Settings record: any file loads or gives no record, never a crash.
#include "platform/log.h"
#include "platform/resources.h"
#include "prefs/register_components.h"
#include "prefs/settings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// Saves each input as the Settings resource of a private content folder, then makes the singleton
// load it through its normal path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("carpark-fuzz-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(d / "Resources");
        platform::Resources::setContentRoot(d);
        platform::Log::setSink([](platform::LogLevel, std::string_view) {});
        // Registered once per process, before the first load.
        carpark::registerPrefsComponents();
        return d;
    }();
    {
        // Truncating drops the tail of a longer earlier input.
        std::ofstream out(dir / "Resources/Settings.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Without the unload, Instance could return the record kept from an earlier input and never
    // read the new file.
    carpark::Settings::unloadInstance();
    carpark::Settings::Instance();
    return 0;
}
