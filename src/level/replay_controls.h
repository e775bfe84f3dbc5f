#pragma once
// The playback bar of a level scene, shown while a recorded attempt plays: the speeds, pause,
// skip to the end, and how far the replay has come. It covers the level's own screen, so no
// click reaches the level while its attempt plays again.
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/ui.h"

namespace carpark {

class ReplayControls : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<ReplayControls>& t);
    platform::Ref<platform::Text> speedText; // "1x", "PAUSED" ...
    platform::Ref<platform::Image> progress; // filled as the replay plays

    /// The speeds offered, slowest first.
    static constexpr float kSpeeds[] = {0.25f, 1.0f, 2.0f, 4.0f};

    void onEnable() override;
    void onFrame() override;

    // Button handlers.
    void Quarter() { setSpeed(0.25f); }
    void Normal() { setSpeed(1.0f); }
    void Double() { setSpeed(2.0f); }
    void Quadruple() { setSpeed(4.0f); }
    void TogglePause();
    void SkipToEnd();

  private:
    void setSpeed(float speed);
    void show();
    float m_resume = 1.0f; // the speed a pause returns to
};

} // namespace carpark
