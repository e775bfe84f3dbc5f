#pragma once
// Sound through SDL2_mixer: WAV clips by name from the content's sounds folder, one-shots that
// overlap, looping voices of audio sources, a global pause, and the engine hum of the player's
// car whose pitch and loudness follow its speed.
#include "platform/audio.h"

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

    void playOneShot(const std::string& clip, float volume) override;
    void play(unsigned id, const std::string& clip, float volume, bool loop) override;
    void stop(unsigned id) override;
    /// Sounds started while paused wait, paused, for the resume.
    void setPaused(bool paused) override;
    void setMasterVolume(float volume) override;
    void setVoiceVolume(unsigned id, float volume) override;

    /// Clips sounding now (one-shots and voices), and whether they are held by the pause.
    int playingCount() const;
    int pausedCount() const;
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
    std::unique_ptr<EngineVoice> m_engine;
};

/// The engine hum's playback rate and gain for a speed and throttle (rate 1 is the clip's pitch).
struct EngineTone {
    float rate;
    float gain;
};
EngineTone engineTone(float speedKmh, float throttle);

} // namespace carpark::desktop
