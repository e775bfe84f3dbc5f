#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// A sign trigger: switches the HUD's direction sign when the career car drives through it
/// along the trigger's forward axis. The sign is chosen by the trigger object's own name.
class Direction : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<Direction>& t);

    // Overwritten at start from the children of the object tagged "Directions".
    platform::Ref<platform::SceneObject> Left;
    platform::Ref<platform::SceneObject> Right;
    platform::Ref<platform::SceneObject> Straight;
    platform::Ref<platform::SceneObject> Petrol;
    platform::Ref<platform::SceneObject> Parking;
    platform::Ref<platform::SceneObject> Fuel;
    platform::Ref<platform::SceneObject> Wash;
    platform::Ref<platform::SceneObject> WashWarning;

    /// Hides all eight signs, then shows obj.
    void Activate(platform::SceneObject* obj);

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;
};

} // namespace carpark
