/*
 * Opens the shared library with dlopen and fills a table of function pointers by symbol name. The
 * result, table or error text, sits in one static object, so a failed load is not tried again:
 * later calls to load() get the same reason back.
 */
#include "app/desktop/mixer_library.h"

#include <dlfcn.h>

namespace carpark::desktop {

namespace {

// The name the library is linked by; its major version matches the header's.
constexpr const char* kLibrary = "libSDL2_mixer-2.0.so.0";

struct Loaded {
    MixerLibrary functions;
    std::string error; // empty when loaded
};

// F is deduced from the table's member, so the cast yields the type the header declares. The false
// result stops the caller's && chain, which leaves the first missing name in error.
template <typename F> bool bind(void* handle, const char* name, F& out, std::string& error) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    if (!out) {
        error = std::string(kLibrary) + " has no " + name;
    }
    return out != nullptr;
}

Loaded loadOnce() {
    Loaded l;
    // Never closed: chunks and the mixer thread may outlive any owner here.
    void* h = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        // dlerror() may return null; the fallback keeps error non-empty, which is how load()
        // recognises a failure.
        l.error = why ? why : kLibrary;
        return l;
    }
    MixerLibrary& m = l.functions;
    std::string& e = l.error;
    bool ok =
        bind(h, "Mix_OpenAudio", m.openAudio, e) && bind(h, "Mix_CloseAudio", m.closeAudio, e) &&
        bind(h, "Mix_QuerySpec", m.querySpec, e) &&
        bind(h, "Mix_AllocateChannels", m.allocateChannels, e) &&
        bind(h, "Mix_LoadWAV_RW", m.loadWavRw, e) && bind(h, "Mix_FreeChunk", m.freeChunk, e) &&
        bind(h, "Mix_HookMusic", m.hookMusic, e) && bind(h, "Mix_PlayChannel", m.playChannel, e) &&
        bind(h, "Mix_HaltChannel", m.haltChannel, e) && bind(h, "Mix_Volume", m.volume, e) &&
        bind(h, "Mix_MasterVolume", m.masterVolume, e) && bind(h, "Mix_Pause", m.pause, e) &&
        bind(h, "Mix_Resume", m.resume, e) && bind(h, "Mix_Playing", m.playing, e) &&
        bind(h, "Mix_Paused", m.paused, e) && bind(h, "Mix_GetChunk", m.getChunk, e);
    if (!ok) {
        // Drops the pointers bound before the missing one, so no half-filled table remains.
        m = MixerLibrary{};
    }
    return l;
}

} // namespace

const MixerLibrary* MixerLibrary::load(std::string& error) {
    static const Loaded loaded = loadOnce();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}

} // namespace carpark::desktop
