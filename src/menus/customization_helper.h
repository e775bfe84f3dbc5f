#pragma once
// Re-skins the career menu with the configuration's one sprite and one font.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"

#include <vector>

namespace carpark {

class CustomizationHelper : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<CustomizationHelper>& t);
    static platform::Ref<CustomizationHelper> Instance;

    void onCreate() override;
    void onDestroy() override;

    void SetSingleSprite();
    void SetSingleFont();

    /// The objects of a skinning pass, in order; withModeBack adds the mode page's back
    /// button, which takes the sprite but not the font. Missing objects are left out.
    static std::vector<platform::SceneObject*> skinned(const platform::SceneObject& ui,
                                                       bool withModeBack, int totalLevels);
};

} // namespace carpark
