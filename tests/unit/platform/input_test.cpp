/*
 * Drives the input layer the way a platform window would: raw touch, key, mouse and device events
 * go in through the feed functions, and beginFrame turns what has gathered since its last call
 * into the state the queries read. Each test therefore runs in rounds of feed, beginFrame, check,
 * and moving a check across a beginFrame changes what it sees. Input is static and shared by the
 * tests, so they depend on the fixture to start clean.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class InputTest : public ::testing::Test {
  protected:
    // Reset on both sides: a key or touch left down would otherwise carry over into whichever test
    // runs next in the same process.
    InputTest() { Input::reset(); }
    ~InputTest() override { Input::reset(); }
};

TEST_F(InputTest, TouchPhasesAndDeltasFollowTheFrames) {
    Input::feedTouch(7, {100, 100});
    Input::beginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::touch(0).id, 7);
    EXPECT_EQ(Input::touch(0).phase, TouchPhase::Began);
    // A new touch has no earlier position to measure from, so its first delta is zero.
    EXPECT_EQ(Input::touch(0).deltaPosition, (Vec2{}));

    // Several moves between frames add up to one delta.
    Input::feedTouch(7, {105, 100});
    Input::feedTouch(7, {110, 96});
    Input::beginFrame();
    EXPECT_EQ(Input::touch(0).phase, TouchPhase::Moved);
    // Measured from the last frame's (100, 100) to the latest position: 110 - 100 = 10 and 96 -
    // 100 = -4.
    EXPECT_EQ(Input::touch(0).deltaPosition, (Vec2{10, -4}));
    EXPECT_EQ(Input::touch(0).position, (Vec2{110, 96}));

    // With nothing fed, a held finger stays in the list and only its phase and delta settle.
    Input::beginFrame();
    EXPECT_EQ(Input::touch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::touch(0).deltaPosition, (Vec2{}));

    // A second finger comes after the first in touch order.
    Input::feedTouch(2, {500, 500});
    Input::feedTouch(7, {111, 96});
    Input::beginFrame();
    ASSERT_EQ(Input::touchCount(), 2);
    // Order follows which finger came down first, not the id or the latest event: 7 keeps index 0
    // although 2 is smaller and was fed before 7's move.
    EXPECT_EQ(Input::touch(1).id, 2);
    EXPECT_EQ(Input::touch(1).phase, TouchPhase::Began);
    EXPECT_EQ(Input::touch(0).deltaPosition, (Vec2{1, 0}));

    Input::feedTouchEnd(7);
    Input::beginFrame();
    ASSERT_EQ(Input::touchCount(), 2) << "an ended touch is still seen on the frame it ends";
    EXPECT_EQ(Input::touch(0).phase, TouchPhase::Ended);
    Input::beginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    // Finger 2 has slid from index 1 to 0, so only the id identifies a touch across frames.
    EXPECT_EQ(Input::touch(0).id, 2);

    Input::feedTouchCancelAll();
    Input::beginFrame();
    EXPECT_EQ(Input::touch(0).phase, TouchPhase::Canceled);
    Input::beginFrame();
    EXPECT_EQ(Input::touchCount(), 0);
    // Out of range reads as a still touch, never as garbage.
    EXPECT_EQ(Input::touch(3).deltaPosition, (Vec2{}));
    EXPECT_EQ(Input::touch(-1).phase, TouchPhase::Stationary);
}

// Press and release both arrive before one beginFrame. The press is reported first and the release
// held over to the next frame, so code that polls once a frame misses neither edge.
TEST_F(InputTest, ATapBetweenTwoFramesIsSeenOnBoth) {
    Input::feedTouch(1, {10, 10});
    Input::feedTouchEnd(1);
    Input::feedKey(Key::Space, true);
    Input::feedKey(Key::Space, false);
    Input::feedMouseButton(0, true);
    Input::feedMouseButton(0, false);
    Input::beginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::touch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::keyDown(Key::Space));
    // Still reads as held, although the release has already been fed.
    EXPECT_TRUE(Input::key(Key::Space));
    EXPECT_FALSE(Input::keyUp(Key::Space));
    EXPECT_TRUE(Input::mouseButtonDown(0));
    EXPECT_FALSE(Input::mouseButtonUp(0));

    Input::beginFrame();
    EXPECT_EQ(Input::touch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::keyUp(Key::Space));
    EXPECT_FALSE(Input::key(Key::Space));
    EXPECT_FALSE(Input::keyDown(Key::Space));
    EXPECT_TRUE(Input::mouseButtonUp(0));

    Input::beginFrame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::keyUp(Key::Space));
    EXPECT_FALSE(Input::mouseButtonUp(0));
}

TEST_F(InputTest, HeldKeyHasOneDownEdge) {
    Input::feedKey(Key::W, true);
    Input::beginFrame();
    EXPECT_TRUE(Input::keyDown(Key::W));
    Input::feedKey(Key::W, true); // key repeat
    Input::beginFrame();
    EXPECT_TRUE(Input::key(Key::W));
    EXPECT_FALSE(Input::keyDown(Key::W));
    EXPECT_FLOAT_EQ(Input::axis("Vertical"), 1);
    Input::feedKey(Key::S, true);
    Input::beginFrame();
    // W and S held together cancel out: 1 - 1 = 0.
    EXPECT_FLOAT_EQ(Input::axis("Vertical"), 0);
    EXPECT_EQ(keyFromName("Space"), Key::Space);
    // Names are case-sensitive, and an unmatched one gives Key::Count, which can be queried and
    // reads as not held.
    EXPECT_EQ(keyFromName("space"), Key::Count);
    EXPECT_FALSE(Input::key(Key::Count));
}

TEST_F(InputTest, MouseAxesAreTheFramesMovementScaled) {
    // Sets the starting point, so the next frame's movement is measured from (100, 100).
    Input::feedMouseMove({100, 100});
    Input::beginFrame();
    Input::feedMouseMove({120, 90});
    Input::feedMouseMove({130, 95});
    Input::beginFrame();
    EXPECT_EQ(Input::mousePosition(), (Vec2{130, 95}));
    // The two moves total (30, -5), and the axes report a tenth of that: 3.0 and -0.5.
    EXPECT_FLOAT_EQ(Input::axis("Mouse X"), 3.0f);
    EXPECT_FLOAT_EQ(Input::axis("Mouse Y"), -0.5f);
    EXPECT_FLOAT_EQ(Input::axis("Mouse Z"), 0);
    Input::beginFrame();
    EXPECT_FLOAT_EQ(Input::axis("Mouse X"), 0);
}

TEST_F(InputTest, PointerEventsComeFromTouchesOrElseTheMouse) {
    using K = PointerEvent::Kind;
    Input::feedMouseMove({10, 10});
    Input::feedMouseButton(0, true);
    Input::beginFrame();
    ASSERT_EQ(Input::pointerEvents().size(), 1u);
    EXPECT_EQ(Input::pointerEvents()[0].kind, K::Down);
    EXPECT_EQ(Input::pointerEvents()[0].pointerId, PointerEvent::kMousePointer);

    Input::feedMouseMove({20, 10});
    Input::beginFrame();
    ASSERT_EQ(Input::pointerEvents().size(), 1u);
    EXPECT_EQ(Input::pointerEvents()[0].kind, K::Drag);
    EXPECT_EQ(Input::pointerEvents()[0].delta, (Vec2{10, 0}));

    Input::beginFrame(); // held still: no event
    EXPECT_TRUE(Input::pointerEvents().empty());

    Input::feedMouseButton(0, false);
    Input::feedTouch(4, {300, 300});
    Input::beginFrame();
    ASSERT_EQ(Input::pointerEvents().size(), 1u) << "the mouse stays out while a touch is down";
    EXPECT_EQ(Input::pointerEvents()[0].pointerId, 4);
    EXPECT_EQ(Input::pointerEvents()[0].kind, K::Down);

    Input::feedTouchEnd(4);
    Input::beginFrame();
    ASSERT_EQ(Input::pointerEvents().size(), 1u);
    EXPECT_EQ(Input::pointerEvents()[0].kind, K::Up);
    // The end is fed with an id alone, so the Up event carries the touch's last known position.
    EXPECT_EQ(Input::pointerEvents()[0].position, (Vec2{300, 300}));
}

TEST_F(InputTest, DeviceStateAppliesOnTheNextFrame) {
    Input::feedTilt({2, -0.5f});
    Input::feedScreenSize({0, 0});
    GamepadState g;
    g.connected = true;
    g.leftX = -0.25f;
    Input::feedGamepad(g);
    // Feeding alone changes nothing: the size from the reset stands until beginFrame.
    EXPECT_EQ(Input::screenSize(), (Vec2{1280, 720}));
    Input::beginFrame();
    // Tilt is clamped per axis: 2 becomes 1, while -0.5 is within range and passes unchanged.
    EXPECT_EQ(Input::tilt(), (Vec2{1, -0.5f}));
    EXPECT_EQ(Input::screenSize(), (Vec2{1, 1})) << "a minimised window keeps a finite size";
    EXPECT_TRUE(Input::gamepad().connected);
    EXPECT_FLOAT_EQ(Input::gamepad().leftX, -0.25f);
}

} // namespace
