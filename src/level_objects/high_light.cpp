/*
 * Enables or disables one referenced image through two handlers registered by name; when the
 * reference yields no image, both do nothing.
 */
#include "level_objects/high_light.h"

namespace carpark {

void HighLight::describe(platform::TypeBuilder<HighLight>& t) {
    t.field("RefrenceImage", &HighLight::RefrenceImage)
        .handler("ShowEffect", &HighLight::ShowEffect)
        .handler("HideEffect", &HighLight::HideEffect);
}

void HighLight::ShowEffect() {
    if (platform::Image* i = RefrenceImage.get()) {
        i->setEnabled(true);
    }
}

void HighLight::HideEffect() {
    if (platform::Image* i = RefrenceImage.get()) {
        i->setEnabled(false);
    }
}

} // namespace carpark
