#pragma once
// The rear-view camera: while the player's car is in reverse, a small second view from the
// car's back, drawn by the front end into the HUD's frame for it.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"

namespace platform {
class CarController;
} // namespace platform

namespace carpark {

/// On an object with an inset Camera. While the settings have the parking aids on, the car (the
/// one set, else the first player-controlled car) is in reverse and the activeWith object (the
/// driving controls) is active, it shows the frame, sits its object on the car's back looking
/// behind and down, and points its camera's inset at the view object's rect; otherwise the
/// frame and the camera are off.
class RearView : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<RearView>& t);
    platform::Ref<platform::SceneObject> car;
    platform::Ref<platform::SceneObject> activeWith;
    /// The HUD's frame round the picture, and the UI object the picture fills.
    platform::Ref<platform::SceneObject> frame, view;
    /// Degrees the camera looks down from level.
    float pitch = 22;

    /// Whether the inset shows this frame.
    bool isShown() const { return m_shown; }

    void onAfterFrame() override;
    void onDisable() override;

  private:
    void show(bool shown);

    platform::Ref<platform::CarController> m_car;
    bool m_shown = false;
};

} // namespace carpark
