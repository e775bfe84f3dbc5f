/*
 * Turns plays on sources into calls on the installed backend, while one shared AudioState keeps
 * the pause flag, the volumes and the list of started voices. A source's looping or restartable
 * voice is scaled by its bus volume here, whereas a one-shot goes out unscaled with its bus for
 * the backend to scale. The voice list lets setBusVolume rescale what already sounds. Clip names
 * are interned in a separate set, so a recorded play holds just a pointer.
 */
#include "platform/audio.h"

#include "platform/log.h"

#include <unordered_set>

namespace platform {
namespace {

struct AudioState {
    std::shared_ptr<AudioBackend> backend = std::make_shared<RecordingAudioBackend>();
    bool paused = false;
    float volume = 1.0f;
    float effects = 1.0f;
    float music = 1.0f;
    // The sources' voices sounding now, with the volume each plays at before its bus.
    struct Voice {
        unsigned id;
        float volume;
        AudioBus bus;
    };
    std::vector<Voice> voices;
};

AudioState& audio() {
    static AudioState s;
    return s;
}

// is_transparent, together with equal_to<>, lets find take a string_view without building a
// std::string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};
// Nodes of an unordered_set stay put, so the kept strings never move.
using KeptNames = std::unordered_set<std::string, NameHash, std::equal_to<>>;

KeptNames& keptNames() {
    static KeptNames kept = [] {
        KeptNames k;
        k.reserve(64); // a game's worth of clip names without a rehash
        return k;
    }();
    return kept;
}

// Made at start-up rather than at the first sound, which may come in the middle of play.
[[maybe_unused]] const bool g_audioReady = (audio(), keptNames(), true);

} // namespace

ClipName ClipName::of(std::string_view name) {
    KeptNames& kept = keptNames();
    auto it = kept.find(name);
    if (it == kept.end()) {
        it = kept.emplace(name).first;
    }
    // The pointer stays valid through rehashes because set nodes don't move; nothing here erases a
    // name, which every ClipName relies on.
    return ClipName(&*it);
}

void detail::keepClipName(std::string_view name) {
    if (!name.empty()) {
        ClipName::of(name);
    }
}

const std::string& ClipName::empty() {
    static const std::string none;
    return none;
}

void RecordingAudioBackend::playOneShot(const std::string& clip, float volume, AudioBus bus) {
    // Master volume is left out: a clip at 0.5 on a bus at 0.5 is recorded as 0.25.
    plays.push_back({ClipName::of(clip), volume * Audio::busVolume(bus), true, false, paused});
}

void Audio::setBackend(std::shared_ptr<AudioBackend> backend) {
    AudioState& s = audio();
    // A recorder stands in for null, so backend() can dereference without a check.
    s.backend = backend ? std::move(backend) : std::make_shared<RecordingAudioBackend>();
    s.backend->setPaused(s.paused);
    s.backend->setMasterVolume(s.volume);
}

AudioBackend& Audio::backend() {
    return *audio().backend;
}

void Audio::setPaused(bool paused) {
    audio().paused = paused;
    audio().backend->setPaused(paused);
}

bool Audio::paused() {
    return audio().paused;
}

void Audio::setVolume(float v) {
    audio().volume = clamp01(v);
    audio().backend->setMasterVolume(audio().volume);
}

float Audio::volume() {
    return audio().volume;
}

void Audio::setBusVolume(AudioBus bus, float v) {
    AudioState& s = audio();
    float& level = bus == AudioBus::Music ? s.music : s.effects;
    // Compared after clamping, so asking for 1.5 when the level is already 1 does nothing.
    if (level == clamp01(v)) {
        return;
    }
    level = clamp01(v);
    for (const AudioState::Voice& voice : s.voices) {
        if (voice.bus == bus) {
            // Scaling starts from the volume before the bus, so changes don't compound: a voice at
            // 0.8 drops to 0.4 with the bus at 0.5 and returns to 0.8 at 1.
            s.backend->setVoiceVolume(voice.id, voice.volume * level);
        }
    }
    // Comes after level is stored, since the backend reads the new value through Audio::busVolume.
    s.backend->busVolumeChanged(bus);
}

float Audio::busVolume(AudioBus bus) {
    return bus == AudioBus::Music ? audio().music : audio().effects;
}

void AudioSource::playOneShot(const AudioClipRef& c, float volumeScale) {
    if (!c.isSet()) {
        // play shares this flag, so a source warns once whichever call comes first.
        if (!m_reportedMissing) {
            m_reportedMissing = true;
            Log::warning("AudioSource on " + object().path() + ": playOneShot without a clip");
        }
        return;
    }
    // The product is clamped, not each factor: 0.5 with a scale of 3 plays at 1.
    Audio::backend().playOneShot(c.name, clamp01(volume * volumeScale), bus());
}

void AudioSource::play() {
    if (!clip.isSet()) {
        if (!m_reportedMissing) {
            m_reportedMissing = true;
            Log::warning("AudioSource on " + object().path() + ": play without a clip");
        }
        return;
    }
    Audio::backend().play(handle().index, clip.name, clamp01(volume) * Audio::busVolume(bus()),
                          loop);
    m_playing = true;
    auto& voices = audio().voices;
    // Dropping the old entry first keeps one per source on a restart and picks up a changed volume
    // or bus.
    std::erase_if(voices, [&](const AudioState::Voice& v) { return v.id == handle().index; });
    voices.push_back({handle().index, clamp01(volume), bus()});
}

void AudioSource::stop() {
    // Makes a repeated stop harmless, which onDisable needs as it calls this whether or not a
    // voice was started.
    if (m_playing) {
        Audio::backend().stop(handle().index);
        m_playing = false;
        std::erase_if(audio().voices,
                      [&](const AudioState::Voice& v) { return v.id == handle().index; });
    }
}

void AudioSource::onStart() {
    if (playOnStart) {
        play();
    }
}

void AudioSource::onDisable() {
    stop();
}

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("loop", &AudioSource::loop)
        .field("playOnStart", &AudioSource::playOnStart)
        .field("music", &AudioSource::music)
        .handler("Play", &AudioSource::play)
        .handler("Stop", &AudioSource::stop);
}

void registerAudioTypes() {
    TypeRegistry::registerComponent<AudioSource>("AudioSource");
}

} // namespace platform
