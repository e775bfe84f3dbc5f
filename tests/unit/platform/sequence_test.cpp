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
                         ::testing::Values(ScaleCase{1.0f, 11}, ScaleCase{0.0001f, 1},
                                           ScaleCase{0.0f, 1}));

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

namespace {
// Sequences that end their own run from inside it: hiding their object or stopping outright.
class SelfStopper : public Component {
  public:
    int before = 0, after = 0;
    Sequence hideOwnObject() {
        co_await NextFrame{};
        ++before;
        object().setActive(false);
        ++after; // the code up to the next wait still runs
        co_await NextFrame{};
        ++after;
    }
    Sequence stopOwnSequences() {
        ++before;
        stopSequences();
        co_await NextFrame{};
        ++after;
    }
    // Starts a sequence on other whose first run hides this component's object, while this
    // sequence is still running.
    Sequence hiddenByAnother(SelfStopper& other) {
        co_await NextFrame{};
        ++before;
        other.startSequence(other.hide(object()));
        ++after;
        co_await NextFrame{};
        ++after;
    }
    Sequence hide(SceneObject& target) {
        target.setActive(false);
        co_await NextFrame{};
    }
    Sequence stopAfterAWait() {
        co_await WaitSeconds{0.1};
        ++before;
        stopSequences();
        co_await NextFrame{};
        ++after;
    }
};
} // namespace

TEST_F(SequenceTest, SequenceThatStopsItselfEndsAtItsNextWait) {
    SceneObject& o = SceneObject::create("A");
    SelfStopper& s = o.addComponent<SelfStopper>();
    s.startSequence(s.hideOwnObject());
    world.stepFrames(3);
    EXPECT_EQ(s.before, 1);
    EXPECT_EQ(s.after, 1);
    o.setActive(true);
    world.stepFrames(3);
    EXPECT_EQ(s.after, 1);

    SelfStopper& t = SceneObject::create("B").addComponent<SelfStopper>();
    t.startSequence(t.stopOwnSequences()); // stopped during its first run, before it is listed
    t.startSequence(t.stopAfterAWait());
    world.runFor(1);
    EXPECT_EQ(t.before, 2);
    EXPECT_EQ(t.after, 0);

    SelfStopper& outer = SceneObject::create("C").addComponent<SelfStopper>();
    outer.startSequence(outer.hiddenByAnother(t));
    world.stepFrames(3);
    EXPECT_EQ(outer.before, 1);
    EXPECT_EQ(outer.after, 1);
}
