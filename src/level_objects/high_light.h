#pragma once
// Switches a highlight image on and off (the tutorial points at its target with it).
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/ui.h"

namespace carpark {

class HighLight : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<HighLight>& t);
    platform::Ref<platform::Image> RefrenceImage;
    void ShowEffect();
    void HideEffect();
};

} // namespace carpark
