/*
 * Picks a random clip from the list and plays it once on the object's own audio source whenever
 * the bound handler runs; check reports beforehand the two setups that would stay silent.
 */
#include "level_objects/pick_up.h"

#include "platform/app.h"
#include "platform/audio.h"

namespace carpark {

static void check(const PickUp& pickUp, platform::CheckReport& report) {
    if (!pickUp.object().getComponent<platform::AudioSource>()) {
        report.problem(pickUp.object(), "PickUp has no AudioSource: PickUpSound plays nothing");
    }
    if (pickUp.clip.empty()) {
        report.problem(pickUp.object(), "PickUp.clip is empty: PickUpSound plays nothing");
    }
}

void PickUp::describe(platform::TypeBuilder<PickUp>& t) {
    t.field("clip", &PickUp::clip).handler("PickUpSound", &PickUp::PickUpSound).check(&check);
}

void PickUp::PickUpSound() {
    auto* source = object().getComponent<platform::AudioSource>();
    // An empty list has nothing to choose from; playing nothing beats indexing past the end.
    if (clip.empty() || !source) {
        return;
    }
    // The index goes in unchecked, so range has to leave out its upper bound: three clips need 0,
    // 1 or 2.
    int index = platform::Random::range(0, static_cast<int>(clip.size()));
    source->playOneShot(clip[static_cast<std::size_t>(index)]);
}

} // namespace carpark
