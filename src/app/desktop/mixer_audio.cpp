/*
 * Plays sound clips on mixer channels and the engine hum through the mixer's music hook. Clips
 * load on first use into m_chunks and stay there until the destructor; when the library or the
 * device is absent, m_open stays false and the calls do nothing audible. The mixer reuses channels
 * freely, so a remembered channel is touched only while it still plays the remembered chunk. The
 * hum is resampled in the mixer's thread, which gets its targets from setEngine and setPaused
 * through atomics.
 */
#include "app/desktop/mixer_audio.h"

#include "app/desktop/mixer_library.h"
#include "app/desktop/mixer_wav.h"

#include "platform/log.h"
#include "platform/resources.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace carpark::desktop {

EngineTone engineTone(float speedKmh, float throttle) {
    // Reversing sounds like driving forwards. At 55 km/h and half throttle the rate is 0.7 + 0.5 +
    // 0.075 = 1.275 and the gain 0.12 + 0.099 + 0.03 = 0.249.
    float s = std::min(std::fabs(speedKmh), 160.0f);
    float t = std::clamp(throttle, 0.0f, 1.0f);
    // Idle at 0.7 of the clip's pitch, about twice it at motorway speed; the throttle adds
    // a little, as a loaded engine sounds busier. The hum plays all the time, so it stays about
    // 6 dB under the coin and gate chimes even at full speed, or it buries them.
    return {0.7f + s / 110.0f + 0.15f * t, 0.12f + 0.18f * std::min(s / 100.0f, 1.0f) + 0.06f * t};
}

// Owns one loaded clip and frees it through the library that made it, so mix must outlive it.
struct MixerAudio::Chunk {
    const MixerLibrary* mix = nullptr;
    Mix_Chunk* chunk = nullptr;
    ~Chunk() {
        if (chunk) {
            mix->freeChunk(chunk);
        }
    }
};

/// Resamples the engine clip in the mixer thread; the game thread only sets targets.
struct MixerAudio::EngineVoice {
    std::vector<Sint16> samples; // interleaved stereo at the device rate
    // Written by the game thread and read by fill, hence atomic. The samples need no lock because
    // they are complete before the hook is set and do not change afterwards.
    std::atomic<float> rate{1}, gain{0};
    std::atomic<bool> paused{false};
    // Position in the clip in frames, with a fraction. This and the two current values belong to
    // the mixer thread alone.
    double phase = 0;
    float currentRate = 1, currentGain = 0;

    // len is in bytes, and a stereo frame of 16-bit samples takes 4, so 4096 bytes are 1024
    // frames.
    static void mix(void* self, Uint8* stream, int len) {
        static_cast<EngineVoice*>(self)->fill(reinterpret_cast<Sint16*>(stream),
                                              static_cast<std::size_t>(len) / 4);
    }
    void fill(Sint16* out, std::size_t frames) {
        const std::size_t count = samples.size() / 2;
        // Pausing only lowers the target, so the hum fades out and later back in rather than being
        // cut.
        float targetGain = paused.load() ? 0.0f : gain.load();
        float targetRate = rate.load();
        // An empty clip would make the remainder below divide by zero; the stream is left as it
        // was.
        if (count < 2) {
            return;
        }
        for (std::size_t i = 0; i < frames; ++i) {
            // Glide towards the targets so speed changes do not click.
            currentGain += (targetGain - currentGain) * 0.0008f;
            currentRate += (targetRate - currentRate) * 0.0008f;
            auto i0 = static_cast<std::size_t>(phase);
            // The last frame blends into the first, so the loop has no gap. A phase of 2.25 mixes
            // three quarters of frame 2 with one quarter of frame 3.
            std::size_t i1 = (i0 + 1) % count;
            auto f = static_cast<float>(phase - static_cast<double>(i0));
            for (std::size_t ch = 0; ch < 2; ++ch) {
                float a = samples[i0 * 2 + ch], b = samples[i1 * 2 + ch];
                float v = (a + (b - a) * f) * currentGain + static_cast<float>(out[i * 2 + ch]);
                // The hum is added to what the stream holds; without the clamp a loud sum would
                // wrap round to the opposite sign.
                out[i * 2 + ch] = static_cast<Sint16>(std::clamp(v, -32768.0f, 32767.0f));
            }
            phase += currentRate;
            // Keeps phase below count, which the indexing above needs. A loop, since one step may
            // pass the end of a very short clip more than once.
            while (phase >= static_cast<double>(count)) {
                phase -= static_cast<double>(count);
            }
        }
    }
};

MixerAudio::MixerAudio(std::filesystem::path soundsFolder) : m_folder(std::move(soundsFolder)) {
    std::string error;
    m_mix = MixerLibrary::load(error);
    if (!m_mix) {
        platform::Log::warning("audio: no SDL2_mixer (" + error + "); running silent");
        return;
    }
    if (m_mix->openAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        platform::Log::warning(std::string("audio: no sound device (") + SDL_GetError() +
                               "); running silent");
        return;
    }
    // Must come before the call to chunk below, which returns null while this is false.
    m_open = true;
    m_mix->allocateChannels(kChannels);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    m_mix->querySpec(&rate, &format, &channels);
    Chunk* hum = chunk("engine");
    // The device may have opened with another format than asked for, and loaded clips are in the
    // device's format. fill reads 16-bit stereo only, so otherwise there is no hum.
    if (hum && format == AUDIO_S16SYS && channels == 2) {
        m_engine = std::make_unique<EngineVoice>();
        const auto* s = reinterpret_cast<const Sint16*>(hum->chunk->abuf);
        // alen counts bytes, so half of it is the number of 16-bit samples.
        m_engine->samples.assign(s, s + hum->chunk->alen / 2);
        // Hooked last: the mixer thread may call mix at once and needs the samples in place.
        m_mix->hookMusic(&EngineVoice::mix, m_engine.get());
    }
}

MixerAudio::~MixerAudio() {
    if (!m_open) {
        return;
    }
    // The order matters: the hook goes before the voice it reads, the channels stop before their
    // chunks are freed, and the device closes last.
    m_mix->hookMusic(nullptr, nullptr);
    m_mix->haltChannel(-1);
    m_chunks.clear();
    m_engine.reset();
    m_mix->closeAudio();
}

MixerAudio::Chunk* MixerAudio::chunk(const std::string& clip) {
    if (!m_open || clip.empty()) {
        return nullptr;
    }
    if (auto it = m_chunks.find(clip); it != m_chunks.end()) {
        return it->second.get();
    }
    std::unique_ptr<Chunk> c;
    // Clip names are plain names inside the sounds folder.
    if (clip.find('/') == std::string::npos && clip.find("..") == std::string::npos) {
        auto file = m_folder / (clip + ".wav");
        std::string bytes, why;
        WavFormat format;
        Mix_Chunk* mc = nullptr;
        if (platform::Resources::readFile(file, bytes, why) && checkWav(bytes, format, why)) {
            // Only checked bytes reach the mixer, from memory (a file is at most 64 MiB).
            SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            // The 1 makes the mixer close the stream itself, even on failure. The chunk keeps its
            // own samples, so bytes may go afterwards.
            mc = in ? m_mix->loadWavRw(in, 1) : nullptr;
            if (!mc) {
                why = SDL_GetError();
            }
        }
        if (mc) {
            c = std::make_unique<Chunk>();
            c->mix = m_mix;
            c->chunk = mc;
        } else {
            platform::Log::warning("audio: clip \"" + clip + "\" not loaded from " + file.string() +
                                   ": " + why);
        }
    } else {
        platform::Log::warning("audio: clip \"" + clip + "\" is not a plain name");
    }
    Chunk* raw = c.get();
    // A failed clip is stored as null, so it is warned about once and not read again. The returned
    // pointer stays valid as the map grows, because the map holds only a pointer to the chunk.
    m_chunks.emplace(clip, std::move(c));
    return raw;
}

int MixerAudio::volumeFor(float volume) const {
    // Maps 0 to 1 onto the mixer's 0 to 128: 0.5 gives 64, and values outside are clamped.
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

void MixerAudio::setMasterVolume(float volume) {
    // Kept even without a device. The channels change at once, the hum at the next setEngine.
    m_master = std::clamp(volume, 0.0f, 1.0f);
    if (m_open) {
        m_mix->masterVolume(static_cast<int>(std::lround(m_master * MIX_MAX_VOLUME)));
    }
}

void MixerAudio::setVoiceVolume(unsigned id, float volume) {
    auto it = m_voices.find(id);
    // Only while the channel still plays this voice's clip: a finished voice's channel may
    // have been taken by another sound since.
    if (it != m_voices.end() && m_mix->playing(it->second.channel) &&
        m_mix->getChunk(it->second.channel) == it->second.chunk) {
        m_mix->volume(it->second.channel, volumeFor(volume));
    }
}

void MixerAudio::playOneShot(const std::string& clip, float volume, platform::AudioBus bus) {
    Chunk* c = chunk(clip);
    if (!c) {
        return;
    }
    // -1 takes a free channel; when none is free the result is negative and the sound is dropped.
    int channel = m_mix->playChannel(-1, c->chunk, 0);
    if (channel >= 0) {
        m_mix->volume(channel, volumeFor(volume * platform::Audio::busVolume(bus)));
        // setPaused reached only the channels playing at that time, so a sound started during a
        // pause is held here.
        if (m_paused) {
            m_mix->pause(channel);
        }
        if (channel < kChannels) {
            // The volume is stored without the bus factor, so busVolumeChanged can work it out
            // afresh instead of scaling an already scaled value.
            m_oneShots[static_cast<std::size_t>(channel)] = {c->chunk, bus, volume, ++m_started};
        }
    }
}

bool MixerAudio::soundingOneShot(int channel) const {
    const OneShot& s = m_oneShots[static_cast<std::size_t>(channel)];
    // A finished one-shot's channel may play another sound since.
    return s.chunk && m_mix->playing(channel) && m_mix->getChunk(channel) == s.chunk;
}

void MixerAudio::busVolumeChanged(platform::AudioBus bus) {
    if (!m_open) {
        return;
    }
    for (int channel = 0; channel < kChannels; ++channel) {
        const OneShot& s = m_oneShots[static_cast<std::size_t>(channel)];
        if (s.bus == bus && soundingOneShot(channel)) {
            m_mix->volume(channel, volumeFor(s.volume * platform::Audio::busVolume(bus)));
        }
    }
}

float MixerAudio::oneShotVolume(const std::string& clip) const {
    // Looks the clip up without loading it. The result is -1 when no one-shot of it is sounding,
    // and otherwise belongs to the latest one started.
    auto it = m_chunks.find(clip);
    if (!m_open || it == m_chunks.end() || !it->second) {
        return -1;
    }
    int latest = -1;
    for (int channel = 0; channel < kChannels; ++channel) {
        const OneShot& s = m_oneShots[static_cast<std::size_t>(channel)];
        if (s.chunk == it->second->chunk && soundingOneShot(channel) &&
            (latest < 0 || s.order > m_oneShots[static_cast<std::size_t>(latest)].order)) {
            latest = channel;
        }
    }
    // A volume of -1 asks the mixer for the current level without changing it; the bus factor is
    // included.
    return latest < 0 ? -1.0f
                      : static_cast<float>(m_mix->volume(latest, -1)) /
                            static_cast<float>(MIX_MAX_VOLUME);
}

void MixerAudio::play(unsigned id, const std::string& clip, float volume, bool loop) {
    // An id has one voice at most. The old one ends even if the new clip cannot be loaded.
    stop(id);
    Chunk* c = chunk(clip);
    if (!c) {
        return;
    }
    int channel = m_mix->playChannel(-1, c->chunk, loop ? -1 : 0);
    if (channel >= 0) {
        m_mix->volume(channel, volumeFor(volume));
        if (m_paused) {
            m_mix->pause(channel);
        }
        m_voices[id] = {channel, c->chunk};
        if (channel < kChannels) {
            // Without this, a voice playing the same clip as the channel's previous one-shot would
            // pass for it and follow its bus volume.
            m_oneShots[static_cast<std::size_t>(channel)] = {}; // a voice's now
        }
    }
}

void MixerAudio::stop(unsigned id) {
    auto it = m_voices.find(id);
    if (it == m_voices.end()) {
        return;
    }
    if (m_mix->playing(it->second.channel) &&
        m_mix->getChunk(it->second.channel) == it->second.chunk) {
        m_mix->haltChannel(it->second.channel);
    }
    // The entry goes even when the sound has already finished and its channel is left alone.
    m_voices.erase(it);
}

void MixerAudio::setPaused(bool paused) {
    m_paused = paused;
    if (!m_open) {
        return;
    }
    if (paused) {
        m_mix->pause(-1);
    } else {
        m_mix->resume(-1);
    }
    // The hum runs outside the channels, so pausing them does not reach it.
    if (m_engine) {
        m_engine->paused = paused;
    }
}

int MixerAudio::playingCount() const {
    // Paused channels count as playing here; the hum is not counted.
    return m_open ? m_mix->playing(-1) : 0;
}

int MixerAudio::pausedCount() const {
    return m_open ? m_mix->paused(-1) : 0;
}

void MixerAudio::setEngine(bool present, float speedKmh, float throttle) {
    if (!m_engine) {
        return;
    }
    // The rate is set even when no engine is present; only the gain drops to zero then, so the hum
    // goes on silently.
    EngineTone tone = engineTone(speedKmh, throttle);
    m_engine->rate = tone.rate;
    // The hum is mixed outside the channels, so the master and effects volumes apply here.
    m_engine->gain = present ? tone.gain * m_master *
                                   platform::Audio::busVolume(platform::AudioBus::Effects)
                             : 0.0f;
}

} // namespace carpark::desktop
