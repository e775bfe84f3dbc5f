#pragma once
// Sound through SDL2_mixer: WAV clips by name from the content's sounds folder, one-shots that
// overlap, looping voices of audio sources, a global pause, and the engine hum of the player's
// car whose pitch and loudness follow its speed.
#include "platform/audio.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace carpark::desktop {

struct MixerLibrary;

class MixerAudio : public platform::AudioBackend {
  public:
    /// Opens the audio device; check isOpen() (the game runs silent without one).
    explicit MixerAudio(std::filesystem::path soundsFolder);
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;
    bool isOpen() const { return m_open; }

    void playOneShot(const std::string& clip, float volume, platform::AudioBus bus) override;
    void play(unsigned id, const std::string& clip, float volume, bool loop) override;
    void stop(unsigned id) override;
    /// Sounds started while paused wait, paused, for the resume.
    void setPaused(bool paused) override;
    void setMasterVolume(float volume) override;
    void setVoiceVolume(unsigned id, float volume) override;
    void busVolumeChanged(platform::AudioBus bus) override;

    /// Clips sounding now (one-shots and voices), and whether they are held by the pause.
    int playingCount() const;
    int pausedCount() const;
    /// The volume (0..1, before the master volume) a one-shot of clip sounding now plays at,
    /// the latest started; -1 when none sounds.
    float oneShotVolume(const std::string& clip) const;
    bool isPaused() const { return m_paused; }

    /// The player's car this frame: speed in km/h and throttle 0..1; no car: silence.
    void setEngine(bool present, float speedKmh, float throttle);

    struct EngineVoice;

  private:
    struct Chunk;
    Chunk* chunk(const std::string& clip);
    int volumeFor(float volume) const;

    std::filesystem::path m_folder;
    const MixerLibrary* m_mix = nullptr; // null: no library, silent
    bool m_open = false;
    bool m_paused = false;
    float m_master = 1;
    std::map<std::string, std::unique_ptr<Chunk>> m_chunks; // null entries: missing clips
    struct Voice {
        int channel;
        const void* chunk; // what the channel played, so a reused channel is left alone
    };
    std::map<unsigned, Voice> m_voices; // by source id
    static constexpr int kChannels = 32;
    // What each channel's one-shot plays, to follow its bus: its volume before the bus.
    struct OneShot {
        const void* chunk = nullptr; // null: the channel plays no one-shot
        platform::AudioBus bus = platform::AudioBus::Effects;
        float volume = 0;
        unsigned long order = 0; // which started later
    };
    std::array<OneShot, kChannels> m_oneShots{};
    unsigned long m_started = 0;
    bool soundingOneShot(int channel) const;
    std::unique_ptr<EngineVoice> m_engine;
};

/// The engine hum's playback rate and gain for a speed and throttle (rate 1 is the clip's pitch).
struct EngineTone {
    float rate;
    float gain;
};
EngineTone engineTone(float speedKmh, float throttle);

} // namespace carpark::desktop
