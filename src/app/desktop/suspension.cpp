/*
 * Pairs each suspend with one resume, keeping the sound's earlier pause state between them.
 */
#include "app/desktop/suspension.h"

#include "platform/audio.h"

namespace carpark::desktop {

void Suspension::suspend() {
    if (m_suspended) {
        return;
    }
    m_suspended = true;
    // Read before the next line overwrites it, so resume can restore it.
    m_audioWasPaused = platform::Audio::paused();
    platform::Audio::setPaused(true);
    if (m_releaseInput) {
        m_releaseInput();
    }
}

void Suspension::resume() {
    if (!m_suspended) {
        return;
    }
    m_suspended = false;
    platform::Audio::setPaused(m_audioWasPaused);
}

} // namespace carpark::desktop
