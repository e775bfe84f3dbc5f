/*
 * Runs the reversing picture: after each frame onAfterFrame decides whether it is wanted, passes
 * the answer to show, and only when it is wanted places the camera and fits its inset to the HUD.
 * onDisable goes through the same show, so the frame and camera do not stay on without the
 * component.
 */
#include "level_objects/rear_view.h"

#include "level_objects/parking_sensors.h"
#include "platform/render.h"
#include "platform/transform.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"

namespace carpark {

void RearView::describe(platform::TypeBuilder<RearView>& t) {
    t.field("car", &RearView::car)
        .required("activeWith", &RearView::activeWith)
        .required("frame", &RearView::frame)
        .required("view", &RearView::view)
        .field("pitch", &RearView::pitch);
}

void RearView::onAfterFrame() {
    platform::CarController* c = followedCar(car, m_car);
    const bool shown = c && c->inReverse() && prefs::settings().parkingSensors && activeWith &&
                       activeWith->activeInHierarchy();
    // Runs before the early return, so leaving reverse also switches the picture off.
    show(shown);
    if (!shown) {
        return;
    }
    // Just inside the top of the car's tail, where a real one keeps its camera: the bumper's
    // edge stays at the bottom of the picture as a guide.
    const platform::Transform& ct = c->transform();
    const Bumpers b = bumpersOf(c->object());
    platform::Transform& self = transform();
    self.setPosition(ct.transformPoint({0, b.height + 0.45f, b.rear + 0.05f}));
    // The half turn about y faces the camera backwards from the car's own heading; pitch tilts it.
    self.setRotation(ct.rotation() * platform::Quat::fromEuler({pitch, 180, 0}));
    if (auto* camera = object().getComponent<platform::Camera>(); camera && view) {
        const platform::Vec2 canvas = platform::Canvas::size();
        const platform::Rect r = platform::UiRect::canvasRectOf(*view);
        // The inset is in fractions of the canvas: x 480 on a 1920 wide canvas gives 0.25. A
        // canvas without a size would mean dividing by zero, so the last inset stays.
        if (canvas.x > 0 && canvas.y > 0) {
            camera->insetPosition = {r.x / canvas.x, r.y / canvas.y};
            camera->insetSize = {r.width / canvas.x, r.height / canvas.y};
        }
    }
}

void RearView::show(bool shown) {
    if (platform::SceneObject* f = frame.get(); f && f->activeSelf() != shown) {
        f->setActive(shown);
    }
    if (auto* camera = object().getComponent<platform::Camera>();
        camera && camera->enabled() != shown) {
        camera->setEnabled(shown);
    }
    m_shown = shown;
}

void RearView::onDisable() {
    show(false);
}

} // namespace carpark
