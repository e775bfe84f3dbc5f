#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

#include <vector>

namespace carpark {

/// Plays one of its clips at random on the object's audio source; bound to events by content.
class PickUp : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<PickUp>& t);
    std::vector<platform::AudioClipRef> clip;
    void PickUpSound();
};

} // namespace carpark
