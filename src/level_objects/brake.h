#pragma once
// A car's brake lamp: the lamp material's "_ReflectColor" is On while the car brakes and off
// otherwise, whatever drives the car (touch, keys, a controller or the autopilot).
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/reflection.h"

namespace platform {
class CarController;
class Renderer;
} // namespace platform

namespace carpark {

class Brake : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<Brake>& t);
    static constexpr const char* kProperty = "_ReflectColor";

    platform::Color off{0.35f, 0.04f, 0.03f, 1};
    platform::Color On{1.0f, 0.12f, 0.08f, 1};
    /// The most recently enabled lamp.
    static inline platform::Ref<Brake> Instance;

    void onEnable() override;
    void onStart() override;
    void onFrame() override;
    void onDisable() override;

    void LightsOn();
    void LightsOff();

  private:
    void show(platform::Color c);

    platform::Ref<platform::CarController> m_car; // the car this lamp belongs to, if it drives
    bool m_lit = false;
};

} // namespace carpark
