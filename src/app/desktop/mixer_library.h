#pragma once
// SDL2_mixer's functions, from the library loaded on first use instead of at program start: it
// brings a score of decoder libraries with it (FluidSynth, GLib, FLAC, Opus ...), whose loading
// was a tenth of the time to the first frame, and sound only starts after that frame anyway.
#include <SDL_mixer.h>

#include <string>

namespace carpark::desktop {

struct MixerLibrary {
    decltype(&::Mix_OpenAudio) openAudio = nullptr;
    decltype(&::Mix_CloseAudio) closeAudio = nullptr;
    decltype(&::Mix_QuerySpec) querySpec = nullptr;
    decltype(&::Mix_AllocateChannels) allocateChannels = nullptr;
    decltype(&::Mix_LoadWAV_RW) loadWavRw = nullptr;
    decltype(&::Mix_FreeChunk) freeChunk = nullptr;
    decltype(&::Mix_HookMusic) hookMusic = nullptr;
    decltype(&::Mix_PlayChannel) playChannel = nullptr;
    decltype(&::Mix_HaltChannel) haltChannel = nullptr;
    decltype(&::Mix_Volume) volume = nullptr;
    decltype(&::Mix_MasterVolume) masterVolume = nullptr;
    decltype(&::Mix_Pause) pause = nullptr;
    decltype(&::Mix_Resume) resume = nullptr;
    decltype(&::Mix_Playing) playing = nullptr;
    decltype(&::Mix_Paused) paused = nullptr;
    decltype(&::Mix_GetChunk) getChunk = nullptr;

    /// The library's functions, loaded by the first call (of any thread) and kept for the
    /// process; null, with the reason in error, when the library or a function is missing.
    static const MixerLibrary* load(std::string& error);
};

} // namespace carpark::desktop
