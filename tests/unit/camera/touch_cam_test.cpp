/*
 * Feeds made-up touches and mouse moves to an orbiting camera and checks the yaw, pitch and
 * position that come out. Each test builds its own scene, then feeds input and steps a frame,
 * because the camera reacts to input only as frames run. The drag and press flags are static
 * members of the camera class, so they belong to the class and not to the scene of one test.
 */
#include "camera/touch_cam.h"
#include "test_world.h"

#include "platform/input.h"
#include "platform/scene_object.h"

#include <gtest/gtest.h>

namespace {

using carpark::TouchCam;
using platform::Input;
using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;

TEST(TouchCam, ClampAngleWrapsOnceThenClamps) {
    struct Case {
        float angle, expected;
    };
    // -370 and 400 come into range with one turn added or taken off, giving -10 and 40. -800 plus
    // one turn is -440, still below the range, so it ends at the lower limit of -20.
    const Case cases[] = {{-370, -10}, {400, 40}, {-800, -20}, {30, 30}, {90, 80}, {-25, -20}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(TouchCam::ClampAngle(c.angle, -20, 80), c.expected) << c.angle;
    }
}

struct CamScene {
    testsupport::TestWorld world;
    SceneObject* target = nullptr;
    TouchCam* cam = nullptr;

    explicit CamScene(float pitch = 30, float yaw = 40, bool touch = true) {
        // The input pass, when the standard systems do not bring one.
        if (!world.engine().system<platform::InputSystem>()) {
            world.engine().addSystem<platform::InputSystem>();
        }
        world.engine().newScene("Garage");
        target = &SceneObject::create("Car");
        target->transform().setPosition({1, 2, 3});
        SceneObject& camera = SceneObject::create("Camera");
        // The start angles are on the transform before the component is added, and the target and
        // input mode are set before the first frame, so that frame already runs with the full
        // setup.
        camera.transform().setEulerAngles({pitch, yaw, 0});
        cam = &camera.addComponent<TouchCam>();
        cam->target = target;
        cam->setTouchInput(touch);
        world.stepFrames(1);
    }
    Vec3 camPosition() const { return cam->transform().position(); }
    /// One frame with the first finger at p.
    void finger(Vec2 p) {
        Input::feedTouch(0, p);
        world.stepFrames(1);
    }
    void lift() {
        Input::feedTouchEnd(0);
        world.stepFrames(1);
    }
};

void expectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST(TouchCam, HoldsItsStartAnglesAndSitsTenUnitsBackAlongItsView) {
    CamScene s(30, 40);
    s.world.stepFrames(30);
    EXPECT_NEAR(s.cam->yaw(), 40, 1e-3);
    EXPECT_NEAR(s.cam->pitch(), 30, 1e-3);
    const Vec3 forward = s.cam->transform().forward();
    // Going ten units forward from the camera must land on the target, which checks direction and
    // distance together.
    expectNear(s.camPosition() + forward * 10, s.target->transform().position());
    EXPECT_NEAR(platform::distance(s.camPosition(), s.target->transform().position()), 10, 1e-3);
}

TEST(TouchCam, APitchBelowTheHorizonStartsBelowIt) {
    CamScene s(-10, 0);
    EXPECT_NEAR(s.cam->pitch(), -10, 1e-3);
}

TEST(TouchCam, OneFingerDragTurnsByTheTouchFactors) {
    CamScene s(30, 40);
    // The first touch only sets the point that the next one is measured from; the turn comes from
    // the movement between frames.
    s.finger({100, 100});
    s.finger({110, 100}); // 10 px right
    EXPECT_TRUE(TouchCam::isDrag);
    EXPECT_NEAR(s.cam->yaw(), 60, 1e-3); // 10 x 250 x 0.008
    s.finger({110, 110});                // 10 px up
    // Ten pixels up lower the pitch by 9.6 degrees, to 20.4, while the yaw keeps its 60.
    EXPECT_NEAR(s.cam->pitch(), 30 - 9.6, 1e-3);
    EXPECT_NEAR(s.cam->yaw(), 60, 1e-3);
    // The camera still looks at the target's pivot from its distance.
    expectNear(s.camPosition() + s.cam->transform().forward() * 10,
               s.target->transform().position());
}

TEST(TouchCam, PitchStaysWithinItsLimits) {
    CamScene s(30, 0);
    s.finger({100, 100});
    float y = 100;
    // At 0.96 degrees a pixel each step is worth 48 degrees: 30 goes to 78, then stops at 80. The
    // remaining steps push against the limit, which must hold in every frame.
    for (int i = 0; i < 20; ++i) {
        s.finger({100, y -= 50}); // far downwards: pitch rises
        EXPECT_LE(s.cam->pitch(), 80.0f);
    }
    EXPECT_FLOAT_EQ(s.cam->pitch(), 80);
    // The way back is 80, 32, -16, then -20, so 40 steps are far more than enough to reach the
    // lower limit.
    for (int i = 0; i < 40; ++i) {
        s.finger({100, y += 50});
        EXPECT_GE(s.cam->pitch(), -20.0f);
    }
    EXPECT_FLOAT_EQ(s.cam->pitch(), -20);
}

TEST(TouchCam, ASecondFingerStopsOrbiting) {
    CamScene s;
    s.finger({100, 100});
    s.finger({120, 100});
    ASSERT_TRUE(TouchCam::isDrag);
    // The first finger is still down, as no end was fed for it, so this makes two touches at once.
    Input::feedTouch(1, {400, 300});
    s.world.stepFrames(1);
    EXPECT_FALSE(TouchCam::isDrag);
}

TEST(TouchCam, AReleaseWithLittleTravelOnOneAxisStopsAtOnce) {
    CamScene s;
    s.finger({100, 100});
    s.finger({150, 101});
    s.finger({200, 103}); // 100 px across, 3 px up
    ASSERT_TRUE(TouchCam::isDrag);
    s.lift();
    EXPECT_FALSE(TouchCam::isDrag);
    EXPECT_FALSE(TouchCam::isMousePressed);
}

TEST(TouchCam, ALongDiagonalReleaseOrbitsForOneMoreCountdownRun) {
    CamScene s;
    s.finger({100, 100});
    s.finger({150, 150});
    s.finger({200, 200});
    s.lift();
    EXPECT_TRUE(TouchCam::isDrag);
    // With 100 px of travel on both axes the release does not end the drag itself; it leaves that
    // to a scheduled call, which has run by the time 0.05 s have passed.
    EXPECT_TRUE(s.cam->isCallScheduled("StartCounting"));
    s.world.runFor(0.05);
    EXPECT_FALSE(TouchCam::isDrag);
}

TEST(TouchCam, IdleCirclingTurnsAboutFiveDegreesASecond) {
    CamScene s(30, 40);
    s.cam->rotationSpeed = 1;
    s.world.stepFrames(60);
    // One frame turns 5/60, about 0.083 degrees, so the tolerance allows for one frame more or
    // less.
    EXPECT_NEAR(s.cam->yaw(), 45, 0.1);
    EXPECT_NEAR(s.cam->pitch(), 30, 1e-3);
}

TEST(TouchCam, OnTheDesktopTheMouseAxisTurnsFiveDegreesAUnit) {
    CamScene s(30, 40, false);
    // The pointer is placed and the button pressed in frames of their own, so that only the 30 px
    // move afterwards counts as dragging.
    Input::feedMouseMove({200, 200});
    s.world.stepFrames(1);
    Input::feedMouseButton(0, true);
    s.world.stepFrames(1);
    Input::feedMouseMove({230, 200});
    s.world.stepFrames(1);
    ASSERT_TRUE(TouchCam::isDrag);
    const float axis = Input::axis("Mouse X");
    // A zero axis would let the yaw check below pass without any turn.
    ASSERT_NE(axis, 0.0f);
    EXPECT_NEAR(s.cam->yaw(), 40 + axis * 5, 1e-3);
}

TEST(TouchCam, WithoutATargetNothingMoves) {
    CamScene s(30, 40);
    s.cam->target = nullptr;
    // With a target, this speed would turn the view about 2.5 degrees in the 30 frames below.
    s.cam->rotationSpeed = 1;
    const Vec3 before = s.camPosition();
    s.world.stepFrames(30);
    EXPECT_NEAR(s.cam->yaw(), 40, 1e-3);
    expectNear(s.camPosition(), before);
}

} // namespace
