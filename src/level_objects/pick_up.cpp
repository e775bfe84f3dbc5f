#include "level_objects/pick_up.h"

#include "platform/app.h"
#include "platform/audio.h"

namespace carpark {

void PickUp::describe(platform::TypeBuilder<PickUp>& t) {
    t.field("clip", &PickUp::clip).handler("PickUpSound", &PickUp::PickUpSound);
}

void PickUp::PickUpSound() {
    auto* source = object().getComponent<platform::AudioSource>();
    // An empty list has nothing to choose from; playing nothing beats indexing past the end.
    if (clip.empty() || !source) {
        return;
    }
    int index = platform::Random::range(0, static_cast<int>(clip.size()));
    source->playOneShot(clip[static_cast<std::size_t>(index)]);
}

} // namespace carpark
