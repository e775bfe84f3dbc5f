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
#include <unistd.h>

namespace fs = std::filesystem;
using platform::PrefStore;

namespace {

// A directory of its own for each run, removed at its end, so nothing outlives the fuzzer.
fs::path makeRunDir() {
    static const bool once = [] {
        platform::Log::setSink([](platform::LogLevel, std::string_view) {});
        PrefStore::setLockWait(std::chrono::milliseconds(0));
        return true;
    }();
    (void)once;
    // Memory-backed when there is one: every run syncs, and disk syncs would slow it tenfold.
    std::string base =
        fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    std::string pattern = base + "/carpark-prefs-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::abort();
    }
    return pattern;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = makeRunDir();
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
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
