#pragma once
// An orbit camera around a target: one finger (mobile) or the mouse (elsewhere) turns it, and
// when nobody drags it can slowly circle the target by itself. Pitch is limited, yaw is free.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"

namespace carpark {

class TouchCam : public platform::Component, public platform::PointerHandler {
  public:
    static void describe(platform::TypeBuilder<TouchCam>& t);

    platform::Ref<platform::SceneObject> target;
    float distance = 10;
    float xSpeed = 250;
    float ySpeed = 120;
    float yMinLimit = -20;
    float yMaxLimit = 80;
    /// Idle auto-orbit factor; 0 holds the camera still when nobody drags.
    float rotationSpeed = 0;

    /// The pointer is orbiting the camera.
    static inline bool isDrag = false;
    /// The pointer is held down.
    static inline bool isMousePressed = false;

    /// The GUI events the camera tells apart.
    enum class GuiEvent { Down, Drag, Up, Other };

    void onStart() override;
    void onFrame() override;
    void onAfterFrame() override;

    // The UI pass delivers every pointer event of the frame to the camera (it is no UI
    // element); those of the other pointer source are ignored.
    void onPointerDown(const platform::PointerEvent& e) override;
    void onDrag(const platform::PointerEvent& e) override;
    void onPointerUp(const platform::PointerEvent& e) override;

    /// Handles one GUI event (several may arrive in a frame).
    void handleEvent(GuiEvent event);

    /// Computes the orbit pose for the current angles; does not move the camera.
    void DefaultCameraPose();
    /// One wrap at most each way (below -360 adds 360, then above 360 subtracts 360), then
    /// clamps to [min, max].
    static float ClampAngle(float angle, float min, float max);
    /// The release countdown, run by name every 0.02 s after a long release.
    void StartCounting();

    /// Touch input (first finger) instead of the mouse; defaults to whether the platform is
    /// mobile. Front ends with a touch screen, and tests, switch it.
    void setTouchInput(bool touch) {
        m_touchInput = touch;
        m_touchInputSet = true;
    }
    bool touchInput() const { return m_touchInput; }

    float yaw() const { return x; }
    float pitch() const { return y; }

  private:
    platform::Vec3 pointerPosition() const;
    bool fromOurSource(const platform::PointerEvent& e) const;
    void applyPose(platform::Quat r, platform::Vec3 p);

    float x = 0;
    float y = 0;
    float counter = 0;
    platform::Vec3 mouseUpPosition;
    platform::Vec3 mouseDownPosition;
    float xMouseMoved = 0;
    float yMouseMoved = 0;
    platform::Vec3 position;
    platform::Quat rotation{0, 0, 0, 0};

    bool m_touchInput = false;
    bool m_touchInputSet = false;
};

} // namespace carpark
