/*
 * Drives the playback bar of a replay: the button handlers change the replay system's speed, and
 * the label and progress image are refreshed from that system, not from a copy kept here. The
 * handlers do without a current replay system if there is none. The one piece of state held here
 * is the speed that a pause returns to.
 */
#include "level/replay_controls.h"

#include "platform/replay_system.h"

#include <cstdio>

namespace carpark {

void ReplayControls::describe(platform::TypeBuilder<ReplayControls>& t) {
    t.field("speedText", &ReplayControls::speedText)
        .field("progress", &ReplayControls::progress)
        .handler("Quarter", &ReplayControls::Quarter)
        .handler("Normal", &ReplayControls::Normal)
        .handler("Double", &ReplayControls::Double)
        .handler("Quadruple", &ReplayControls::Quadruple)
        .handler("TogglePause", &ReplayControls::TogglePause)
        .handler("SkipToEnd", &ReplayControls::SkipToEnd);
}

void ReplayControls::onEnable() {
    m_resume = 1.0f;
    show();
}

void ReplayControls::setSpeed(float speed) {
    if (auto* replays = platform::ReplaySystem::current()) {
        replays->setSpeed(speed);
    }
    // Stored here and not in TogglePause, so the 0 of a pause never overwrites it: 2x, pause,
    // resume gives 2x again.
    m_resume = speed;
    show();
}

void ReplayControls::TogglePause() {
    auto* replays = platform::ReplaySystem::current();
    if (!replays) {
        return;
    }
    replays->setSpeed(replays->speed() > 0 ? 0.0f : m_resume);
    show();
}

void ReplayControls::SkipToEnd() {
    if (auto* replays = platform::ReplaySystem::current()) {
        replays->skipToEnd();
    }
}

void ReplayControls::show() {
    const auto* replays = platform::ReplaySystem::current();
    const float speed = replays ? replays->speed() : 1.0f;
    if (platform::Text* t = speedText.get()) {
        if (speed <= 0) {
            t->text = "PAUSED";
        } else {
            char buf[16];
            // Speeds below 1 need the decimals: 0.25 shows as "0.25x", 4 as "4x".
            std::snprintf(buf, sizeof buf, speed < 1 ? "%.2fx" : "%.0fx",
                          static_cast<double>(speed));
            t->text = buf;
        }
    }
}

void ReplayControls::onFrame() {
    const auto* replays = platform::ReplaySystem::current();
    const platform::Replay* r = replays ? replays->playingReplay() : nullptr;
    // An empty replay would divide by zero; 150 of 600 frames played fills the bar to 0.25.
    if (platform::Image* bar = progress.get(); bar && r && !r->frames.empty()) {
        bar->setFillAmount(static_cast<float>(replays->framesPlayed()) /
                           static_cast<float>(r->frames.size()));
    }
}

} // namespace carpark
