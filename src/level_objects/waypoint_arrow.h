#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

#include <string>
#include <vector>

namespace carpark {

/// Turns the object named "WaypointArrow" in the horizontal plane towards child 0 of the
/// active career level (a child of the object named "Levels").
class WaypointArrow : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<WaypointArrow>& t);

    /// Interpolation rate of the turn, per second.
    float rotateSpeed = 2.0f;
    bool show = true;
    std::vector<platform::Ref<platform::SceneObject>> Levels;
    std::string Level_Name;
    std::string Target;

    int activeLevel() const { return ActiveLevel; }
    platform::SceneObject* arrow() const { return waypointArrow.get(); }

    void onCreate() override;
    void onStart() override;
    void onFrame() override;

  private:
    platform::Ref<platform::SceneObject> waypointArrow;
    int ActiveLevel = -1;
};

} // namespace carpark
