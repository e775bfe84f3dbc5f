#pragma once
// Scrolling textures: Scroll slides the texture on for ever (arrows on the road), ScrollFinish
// sweeps it from 0.9 to just past -0.45 and starts again (a finish banner). Both step once a
// frame, not by time.
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

class Scroll : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<Scroll>& t);
    float speed = 0.01f;

    void onEnable() override;
    void onFrame() override;
    void onDisable() override;
    float offset() const { return x; }

  private:
    float x = 0;
};

class ScrollFinish : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<ScrollFinish>& t);
    static constexpr float kStart = 0.9f;
    static constexpr float kEnd = -0.45f;
    float speed = 0.01f;

    void onEnable() override;
    void onFrame() override;
    void onDisable() override;

  private:
    float x = 0;
};

/// Sets the main texture offset of the material of the renderer on o (its own copy).
void setTextureOffset(platform::SceneObject& o, float x);

} // namespace carpark
