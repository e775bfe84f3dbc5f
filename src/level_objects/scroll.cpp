/*
 * Slides a renderer's main texture along x by a fixed step per frame; both components return the
 * offset to 0 when enabled or disabled, so no run begins or ends on a shifted texture.
 */
#include "level_objects/scroll.h"

#include "platform/render.h"

namespace carpark {

void setTextureOffset(platform::SceneObject& o, float x) {
    if (auto* r = o.getComponent<platform::Renderer>()) {
        r->material().setMainTextureOffset({x, 0});
    }
}

void Scroll::describe(platform::TypeBuilder<Scroll>& t) {
    t.field("speed", &Scroll::speed);
}

void Scroll::onEnable() {
    setTextureOffset(object(), 0);
    x = 0;
}

void Scroll::onFrame() {
    setTextureOffset(object(), x);
    x -= speed;
}

void Scroll::onDisable() {
    setTextureOffset(object(), 0);
    x = 0;
}

void ScrollFinish::describe(platform::TypeBuilder<ScrollFinish>& t) {
    t.field("speed", &ScrollFinish::speed);
}

void ScrollFinish::onEnable() {
    setTextureOffset(object(), 0);
    x = kStart;
}

void ScrollFinish::onFrame() {
    if (x > kEnd) {
        setTextureOffset(object(), x);
        x -= speed;
    } else {
        // This frame writes no offset, so the last one stays on a frame longer before the sweep
        // restarts at 0.9.
        x = kStart;
    }
}

void ScrollFinish::onDisable() {
    setTextureOffset(object(), 0);
    x = 0;
}

} // namespace carpark
