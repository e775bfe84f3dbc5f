#pragma once
// The audio model: clips by name played on sources. A backend turns plays into sound.
#include "platform/component.h"
#include "platform/reflection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The two volumes a player sets: music, and every other sound (effects).
enum class AudioBus : std::uint8_t { Effects, Music };

class AudioSource : public Component {
  public:
    static void describe(TypeBuilder<AudioSource>& t);
    AudioClipRef clip;
    /// 0..1, times its bus's volume and the master volume.
    float volume = 1.0f;
    /// Plays on the music bus instead of the effects bus.
    bool music = false;
    bool loop = false;
    bool playOnStart = false;

    /// Plays clip once, overlapping whatever this source already plays. An unset clip plays
    /// nothing (reported once per source).
    void playOneShot(const AudioClipRef& clip, float volumeScale = 1.0f);
    /// Plays the source's own clip on its voice (restarting it), looping when loop is set.
    void play();
    /// Stops the source's voice; one-shots already playing finish.
    void stop();
    /// True from play() until stop() or the source is disabled (for a looping voice, while it
    /// sounds).
    bool isPlaying() const { return m_playing; }
    void onStart() override;
    void onDisable() override;

  private:
    AudioBus bus() const { return music ? AudioBus::Music : AudioBus::Effects; }
    bool m_playing = false;
    bool m_reportedMissing = false;
};

/// What actually makes sound; the desktop front end mixes, tests record.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    /// A clip played once on a bus at volume 0..1, before the bus's volume and the master
    /// volume; the backend scales it by the bus's volume (Audio::busVolume) as it starts and
    /// again whenever that moves while it sounds (busVolumeChanged).
    virtual void playOneShot(const std::string& clip, float volume, AudioBus bus) = 0;
    /// A looping or restartable voice of a source (id is the source's handle index); playing
    /// on a voice that sounds replaces what it plays.
    virtual void play(unsigned id, const std::string& clip, float volume, bool loop) = 0;
    virtual void stop(unsigned id) = 0;
    /// Pauses or resumes every sound; sounds started while paused wait for the resume.
    virtual void setPaused(bool paused) = 0;
    /// Master volume 0..1, applied on top of every play's volume.
    virtual void setMasterVolume(float volume) { (void)volume; }
    /// The volume of a voice that sounds now, changed at once (its bus's volume moved).
    virtual void setVoiceVolume(unsigned id, float volume) {
        (void)id;
        (void)volume;
    }
    /// A bus's volume moved (Audio::busVolume has the new one): one-shots on it that sound now
    /// follow.
    virtual void busVolumeChanged(AudioBus bus) { (void)bus; }
};

/// A clip name kept once for the whole process: copying or storing one never allocates.
class ClipName {
  public:
    ClipName() = default;
    /// The kept name equal to name (kept now if it is new).
    static ClipName of(std::string_view name);
    const std::string& str() const { return m_name ? *m_name : empty(); }
    operator const std::string&() const { return str(); }
    friend bool operator==(const ClipName& a, std::string_view b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const ClipName& c) { return out << c.str(); }

  private:
    explicit ClipName(const std::string* name) : m_name(name) {}
    static const std::string& empty();
    const std::string* m_name = nullptr;
};

/// Records plays, for tests and headless runs.
class RecordingAudioBackend : public AudioBackend {
  public:
    // Room for a long headless run's plays before the list grows.
    RecordingAudioBackend() { plays.reserve(256); }
    struct Play {
        ClipName clip;
        float volume; // as it started: a one-shot's times its bus's volume then
        bool oneShot = true;
        bool loop = false;
        bool whilePaused = false; // started while the audio was paused
    };
    std::vector<Play> plays;
    /// Voices sounding now: source id → clip.
    std::map<unsigned, std::string> voices;
    bool paused = false;
    float masterVolume = 1.0f;

    void playOneShot(const std::string& clip, float volume, AudioBus bus) override;
    void play(unsigned id, const std::string& clip, float volume, bool loop) override {
        plays.push_back({ClipName::of(clip), volume, false, loop, paused});
        voices[id] = clip;
        voiceVolumes[id] = volume;
    }
    void stop(unsigned id) override {
        voices.erase(id);
        voiceVolumes.erase(id);
    }
    void setVoiceVolume(unsigned id, float volume) override {
        if (voices.count(id) != 0) {
            voiceVolumes[id] = volume;
        }
    }
    /// The volume each sounding voice plays at now.
    std::map<unsigned, float> voiceVolumes;
    void setPaused(bool p) override { paused = p; }
    void setMasterVolume(float v) override { masterVolume = v; }
    /// Plays (one-shots and voices) of one clip.
    int count(const std::string& clip) const {
        int n = 0;
        for (const Play& p : plays) {
            n += p.clip == clip ? 1 : 0;
        }
        return n;
    }
};

class Audio {
  public:
    /// Installs the backend (the front end's mixer or a recorder); null: a silent recorder.
    /// The new backend hears the current pause and master volume at once.
    static void setBackend(std::shared_ptr<AudioBackend> backend);
    static AudioBackend& backend();
    /// Global pause of every sound.
    static void setPaused(bool paused);
    static bool paused();
    /// Master volume, clamped to 0..1.
    static void setVolume(float v);
    static float volume();
    /// A bus's volume, clamped to 0..1: every later play of a source on it is scaled by it, and
    /// so are the voices of its sources sounding now.
    static void setBusVolume(AudioBus bus, float v);
    static float busVolume(AudioBus bus);
};

/// Registers "AudioSource".
void registerAudioTypes();

} // namespace platform
