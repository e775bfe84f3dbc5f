#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// A checkpoint gate: a box trigger whose first pass by the player's car counts once.
/// Children 0 (marker) and 1 (second visual) are removed 0.1 s after the pass; the gate object
/// stays because it becomes the car's relocation point.
class Checkpoint : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<Checkpoint>& t);

    /// Gates passed in the current level; every gate resets it at its start.
    static int count;

    platform::Ref<platform::SceneObject> checkPointHolder;

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;
    void Chkdestroy();
};

} // namespace carpark
