// Feeds arbitrary bytes to the preference store as its database file: opening must never crash,
// hang or leak, and must end with a usable store (fresh or salvaged) or memory-only prefs.
#include "platform/log.h"
#include "platform/pref_store.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using platform::PrefStore;

namespace {

const fs::path& workDir() {
    static const fs::path dir = [] {
        char pattern[] = "/tmp/carpark-prefs-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::abort();
        }
        platform::Log::setSink([](platform::LogLevel, std::string_view) {});
        PrefStore::setLockWait(std::chrono::milliseconds(0));
        return fs::path(pattern);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = workDir();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        fs::remove_all(entry.path(), ec);
    }
    const fs::path file = dir / "prefs.db";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    PrefStore::open(file);
    // Whatever came back must be readable and writable as the game uses it.
    (void)PrefStore::getInt("TotalCoins", 500);
    (void)PrefStore::getString("Mode", "Career");
    (void)PrefStore::hasKey("Tutorial");
    PrefStore::setInt("TotalCoins", PrefStore::getInt("TotalCoins") + 50);
    PrefStore::setString("Level", "2");
    PrefStore::deleteKey("Tutorial");
    PrefStore::close();
    return 0;
}
