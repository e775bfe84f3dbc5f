#pragma once
// Marks the current choice among garage buttons: the rim set or paint the car wears now.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"

#include <string>

namespace carpark {

/// On a choice button: `marker` shows while the preference `key` holds this button's choice,
/// `value` for a text key (a paint name), else `intValue` for an integer key (a rim index;
/// a missing key reads 0, the rim a car wears until another is chosen).
class ChosenMarker : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<ChosenMarker>& t);
    std::string key;
    std::string value;
    int intValue = 0;
    platform::Ref<platform::SceneObject> marker;

    void onFrame() override;
    /// Whether the stored choice is this button's.
    bool isCurrent() const;
};

} // namespace carpark
