#pragma once
// A holder of the wheel models object; content binds to it.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"

namespace carpark {

class WheelModels : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<WheelModels>& t);

    /// The component, stored at creation.
    static inline platform::Ref<WheelModels> instacne;

    platform::Ref<platform::SceneObject> wheelHolder;

    void onCreate() override;
};

} // namespace carpark
