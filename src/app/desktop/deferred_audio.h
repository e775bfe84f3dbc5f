#pragma once
// Holds the sounds the game starts before the sound device is open (it opens after the first
// frame is on screen) and hands them to the real backend when it comes.
#include "platform/audio.h"

#include <cstddef>
#include <string>
#include <vector>

namespace carpark::desktop {

class DeferredAudio : public platform::AudioBackend {
  public:
    /// At most this many plays are held; later ones are dropped (a device that takes this long
    /// to open would play them far too late anyway).
    static constexpr std::size_t kMaxHeld = 256;

    /// A one-shot held keeps its bus, so that it starts at the bus's volume of the moment it
    /// is handed over.
    void playOneShot(const std::string& clip, float volume, platform::AudioBus bus) override;
    void play(unsigned id, const std::string& clip, float volume, bool loop) override;
    void stop(unsigned id) override;
    /// Pause and master volume stay with platform::Audio, which gives them to the real backend
    /// when it is installed.
    void setPaused(bool paused) override { (void)paused; }
    void setVoiceVolume(unsigned id, float volume) override;

    /// Plays what is held into the backend, in the order it was asked for, and forgets it.
    void replayInto(platform::AudioBackend& backend);
    std::size_t heldCount() const { return m_held.size(); }

  private:
    struct Held {
        bool oneShot;
        unsigned id;
        std::string clip;
        float volume;
        bool loop;
        platform::AudioBus bus = platform::AudioBus::Effects; // of a one-shot
    };
    std::vector<Held> m_held;
};

} // namespace carpark::desktop
