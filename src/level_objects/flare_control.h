#pragma once
// A zone (a tunnel, a covered deck) that switches the current career car's head and tail
// flares by the names of the colliders in it.
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

class FlareControl : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<FlareControl>& t);

    void onTriggerEnter(platform::Collider& other) override;
    void onTriggerStay(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;

    /// The car whose lights the zone switches: the career menu's displayed car while its
    /// record lives, else the driven car of a career level (the active child of
    /// "SelectionObjects" chosen by "Vehicle"), else none.
    static platform::SceneObject* currentCar();

  private:
    static void setLights(const char* child, bool on);
    static void switchOff(const platform::Collider& other);
};

} // namespace carpark
