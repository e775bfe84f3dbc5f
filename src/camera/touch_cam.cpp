/*
 * Turns a camera around its target from drags, or by a slow idle spin. Pointer events of the
 * active source go through handleEvent, which only switches isDrag and the release countdown; the
 * angles themselves change in onAfterFrame, which reads the input movement, limits the pitch and
 * places the camera. isDrag and isMousePressed are static, so all instances share one drag state.
 * onStart takes the first angles from the transform, so the orbit begins in the direction the
 * camera was facing.
 */
#include "camera/touch_cam.h"

#include "platform/app.h"
#include "platform/input.h"
#include "platform/time.h"

#include <cmath>

namespace carpark {

namespace {

using platform::Input;
using platform::Quat;
using platform::Vec3;

// A drag shorter than this on either axis stops orbiting at release.
constexpr float kShortReleasePixels = 5.0f;
constexpr float kCountingPeriod = 0.02f;
constexpr float kTouchFactor = 0.008f;
constexpr float kMouseFactor = 0.02f;

/// Euler degrees come back in 0..360; a pitch below the horizon must read as negative or the
/// pitch limits would snap it to the top.
float signedAngle(float degrees) {
    // The result lies above -180 and up to 180: 350 becomes -10, 190 becomes -170 and -180 becomes
    // 180.
    float a = std::fmod(degrees, 360.0f);
    if (a > 180.0f) {
        a -= 360.0f;
    } else if (a <= -180.0f) {
        a += 360.0f;
    }
    return a;
}

} // namespace

static void check(const TouchCam& cam, platform::CheckReport& report) {
    if (!cam.target) {
        report.problem(cam.object(), "TouchCam.target is empty: the camera orbits the origin");
    }
}

void TouchCam::describe(platform::TypeBuilder<TouchCam>& t) {
    t.field("target", &TouchCam::target)
        .field("distance", &TouchCam::distance)
        .field("xSpeed", &TouchCam::xSpeed)
        .field("ySpeed", &TouchCam::ySpeed)
        .field("yMinLimit", &TouchCam::yMinLimit)
        .field("yMaxLimit", &TouchCam::yMaxLimit)
        .field("rotationSpeed", &TouchCam::rotationSpeed)
        .handler("DefaultCameraPose", &TouchCam::DefaultCameraPose)
        .handler("StartCounting", &TouchCam::StartCounting)
        .check(&check);
}

float TouchCam::ClampAngle(float angle, float min, float max) {
    // A single wrap is enough only near the range: 725 becomes 365, which is then clamped to max.
    if (angle < -360.0f) {
        angle += 360.0f;
    }
    if (angle > 360.0f) {
        angle -= 360.0f;
    }
    return platform::clampf(angle, min, max);
}

void TouchCam::onStart() {
    // A choice made through setTouchInput before the start is kept; the platform decides only when
    // nobody has chosen.
    if (!m_touchInputSet) {
        m_touchInput = platform::App::isMobilePlatform();
    }
    isDrag = false;
    const Vec3 euler = transform().eulerAngles();
    x = signedAngle(euler.y);
    y = signedAngle(euler.x);
    DefaultCameraPose();
}

void TouchCam::onFrame() {
    // A second finger stops orbiting (pinch and two-finger gestures are not orbits).
    if (m_touchInput && Input::touchCount() >= 2) {
        isDrag = false;
    }
}

// In touch mode with no finger on the screen the position reads as the origin.
Vec3 TouchCam::pointerPosition() const {
    if (m_touchInput) {
        if (Input::touchCount() > 0) {
            const platform::Vec2 p = Input::touch(0).position;
            return {p.x, p.y, 0};
        }
        return {};
    }
    const platform::Vec2 p = Input::mousePosition();
    return {p.x, p.y, 0};
}

bool TouchCam::fromOurSource(const platform::PointerEvent& e) const {
    // Touch mode accepts every pointer id but the mouse's, and mouse mode accepts only the
    // mouse's.
    return m_touchInput == (e.pointerId != platform::PointerEvent::kMousePointer);
}

void TouchCam::onPointerDown(const platform::PointerEvent& e) {
    if (fromOurSource(e)) {
        handleEvent(GuiEvent::Down);
    }
}

void TouchCam::onDrag(const platform::PointerEvent& e) {
    if (fromOurSource(e)) {
        handleEvent(GuiEvent::Drag);
    }
}

void TouchCam::onPointerUp(const platform::PointerEvent& e) {
    if (fromOurSource(e)) {
        handleEvent(GuiEvent::Up);
    }
}

void TouchCam::handleEvent(GuiEvent event) {
    if (m_touchInput && Input::touchCount() >= 2) {
        isDrag = false;
    }
    switch (event) {
    case GuiEvent::Down:
        mouseDownPosition = pointerPosition();
        isMousePressed = true;
        break;
    case GuiEvent::Drag:
        // A countdown left from the last release would otherwise end this new drag, and an old
        // counter value would shorten the next countdown.
        cancelCall("StartCounting");
        counter = 0;
        isDrag = true;
        break;
    case GuiEvent::Up:
        isMousePressed = false;
        mouseUpPosition = pointerPosition();
        xMouseMoved = std::fabs(mouseUpPosition.x - mouseDownPosition.x);
        yMouseMoved = std::fabs(mouseUpPosition.y - mouseDownPosition.y);
        // One short axis is enough: a swipe of 200 pixels across and 3 down stops at once, while
        // 200 by 30 starts the countdown.
        if (xMouseMoved < kShortReleasePixels || yMouseMoved < kShortReleasePixels) {
            isDrag = false;
        } else {
            // One countdown at a time; a second would only count twice as fast.
            cancelCall("StartCounting");
            scheduleRepeating("StartCounting", kCountingPeriod, kCountingPeriod);
        }
        break;
    case GuiEvent::Other:
        break;
    }
}

void TouchCam::StartCounting() {
    // The counter is cleared by the next drag, not here. The call keeps repeating after isDrag is
    // cleared, until a drag or another long release cancels it.
    counter += platform::Time::deltaTime();
    if (counter > 0.01f) {
        isDrag = false;
    }
}

void TouchCam::DefaultCameraPose() {
    // The pose goes into the rotation and position members only; onAfterFrame works out its own
    // from the same angles.
    rotation = Quat::fromEuler({y, x, 0});
    const Vec3 pivot = target ? target->transform().position() : Vec3{};
    position = rotation * Vec3{0, 0, -distance} + pivot;
}

void TouchCam::onAfterFrame() {
    platform::SceneObject* t = target.get();
    if (!t) {
        return;
    }
    if (isDrag) {
        if (m_touchInput) {
            platform::Vec2 delta;
            if (Input::touchCount() > 0) {
                delta = Input::touch(0).deltaPosition;
            }
            // With xSpeed 250, a finger movement of 10 pixels turns the view by 10 * 250 * 0.008 =
            // 20 degrees. The movement is already per frame, so it is not scaled by the frame
            // time.
            x += delta.x * xSpeed * kTouchFactor;
            y += delta.y * ySpeed * -kTouchFactor;
        } else {
            x += Input::axis("Mouse X") * xSpeed * kMouseFactor;
            y -= Input::axis("Mouse Y") * ySpeed * kMouseFactor;
        }
    } else {
        // The idle spin is scaled by frame time: rotationSpeed 1 with xSpeed 250 gives 5 degrees a
        // second.
        x += rotationSpeed * (platform::Time::deltaTime() * xSpeed * kMouseFactor);
    }
    y = ClampAngle(y, yMinLimit, yMaxLimit);

    const Quat r = Quat::fromEuler({y, x, 0});
    // The offset points backwards along the camera's own view axis, so after the rotation the
    // camera faces the target from the set distance.
    const Vec3 p = t->transform().position() + r * Vec3{0, 0, -distance};
    applyPose(r, p);
}

void TouchCam::applyPose(Quat r, Vec3 p) {
    transform().setRotation(r);
    transform().setPosition(p);
}

} // namespace carpark
