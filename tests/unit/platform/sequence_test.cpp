// Timed sequences: waits in game time, next frame, conditions, ownership.
#include "platform/component.h"
#include "platform/engine.h"
#include "platform/time.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
class Counter : public Component {
  public:
    int ticks = 0;
    bool flag = false;
    Sequence everySecond() {
        for (;;) {
            ++ticks;
            co_await WaitSeconds{1};
        }
    }
    Sequence frames() {
        ++ticks;
        co_await NextFrame{};
        ++ticks;
        co_await WaitUntil{[this] { return flag; }};
        ++ticks;
    }
};

struct SequenceTest : ::testing::Test {
    testsupport::TestWorld world{false};
};
} // namespace

TEST_F(SequenceTest, FirstStepRunsAtOnceThenEverySecondOfGameTime) {
    Counter& c = SceneObject::create("A").addComponent<Counter>();
    c.startSequence(c.everySecond());
    EXPECT_EQ(c.ticks, 1);
    world.runFor(2.5);
    EXPECT_EQ(c.ticks, 3);
}

struct ScaleCase {
    float scale;
    int expectedAfterTenRealSeconds;
};

class SequenceScaleTest : public ::testing::TestWithParam<ScaleCase> {
  protected:
    testsupport::TestWorld world{false};
};

TEST_P(SequenceScaleTest, WaitsStretchWithTheTimeScale) {
    Counter& c = SceneObject::create("A").addComponent<Counter>();
    Time::setTimeScale(GetParam().scale);
    c.startSequence(c.everySecond());
    world.stepFrames(600); // ten seconds of real time at 60 frames a second
    EXPECT_EQ(c.ticks, GetParam().expectedAfterTenRealSeconds);
}

INSTANTIATE_TEST_SUITE_P(Scales, SequenceScaleTest,
                         ::testing::Values(ScaleCase{1.0f, 11}, ScaleCase{0.0001f, 1}, ScaleCase{0.0f, 1}));

TEST_F(SequenceTest, NextFrameAndConditionWaits) {
    Counter& c = SceneObject::create("A").addComponent<Counter>();
    c.startSequence(c.frames());
    EXPECT_EQ(c.ticks, 1);
    world.stepFrames(1);
    EXPECT_EQ(c.ticks, 2);
    world.stepFrames(5);
    EXPECT_EQ(c.ticks, 2);
    c.flag = true;
    world.stepFrames(1);
    EXPECT_EQ(c.ticks, 3);
}

TEST_F(SequenceTest, StopsWithItsComponentsObject) {
    SceneObject& o = SceneObject::create("A");
    Counter& c = o.addComponent<Counter>();
    c.startSequence(c.everySecond());
    o.setActive(false);
    world.runFor(3);
    EXPECT_EQ(c.ticks, 1);
    o.setActive(true);
    world.runFor(3);
    EXPECT_EQ(c.ticks, 1); // deactivation ended it for good
    c.startSequence(c.everySecond());
    o.destroy();
    world.runFor(3); // the destroyed owner's sequence must not run (ASan would catch a resume)
}
