/*
 * Queues plays in m_held, where stop() and setVoiceVolume() can still change those waiting, until
 * replayInto() empties the queue into a real backend.
 */
#include "app/desktop/deferred_audio.h"

#include <algorithm>

namespace carpark::desktop {

void DeferredAudio::playOneShot(const std::string& clip, float volume, platform::AudioBus bus) {
    if (m_held.size() < kMaxHeld) {
        m_held.push_back({true, 0, clip, volume, false, bus});
    }
}

void DeferredAudio::play(unsigned id, const std::string& clip, float volume, bool loop) {
    // A voice plays one clip at a time: what it played before is replaced.
    stop(id);
    // Checked after stop(): with 256 held, a voice that is already waiting frees its own slot and
    // still fits.
    if (m_held.size() < kMaxHeld) {
        m_held.push_back({false, id, clip, volume, loop});
    }
}

void DeferredAudio::stop(unsigned id) {
    // One-shots are stored with id 0, so without the oneShot test stop(0) would remove them.
    std::erase_if(m_held, [id](const Held& h) { return !h.oneShot && h.id == id; });
}

void DeferredAudio::setVoiceVolume(unsigned id, float volume) {
    for (Held& h : m_held) {
        if (!h.oneShot && h.id == id) {
            h.volume = volume;
        }
    }
}

void DeferredAudio::replayInto(platform::AudioBackend& backend) {
    std::vector<Held> held;
    held.swap(m_held);
    for (const Held& h : held) {
        if (h.oneShot) {
            backend.playOneShot(h.clip, h.volume, h.bus);
        } else {
            backend.play(h.id, h.clip, h.volume, h.loop);
        }
    }
}

} // namespace carpark::desktop
