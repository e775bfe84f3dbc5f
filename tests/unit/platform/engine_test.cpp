// Component life, frame order, destruction, references, kept objects.
#include "platform/ads.h"
#include "platform/ads_simulated.h"
#include "platform/component.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {
std::vector<std::string> g_events;

class Probe : public Component {
  public:
    static void describe(TypeBuilder<Probe>& t) {
        t.field("label", &Probe::label).handler("Ping", &Probe::Ping);
    }
    std::string label = "p";
    int frames = 0, steps = 0, pings = 0;
    void onCreate() override { g_events.push_back(label + ".create"); }
    void onEnable() override { g_events.push_back(label + ".enable"); }
    void onStart() override { g_events.push_back(label + ".start"); }
    void onFrame() override { ++frames; }
    void onStep() override { ++steps; }
    void onDisable() override { g_events.push_back(label + ".disable"); }
    void onDestroy() override { g_events.push_back(label + ".destroy"); }
    void Ping() { ++pings; }
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_events.clear();
        TypeRegistry::registerComponent<Probe>("Probe");
    }
    testsupport::TestWorld world{false};
};

Probe& addProbe(SceneObject& o, const std::string& label) {
    Probe& p = o.addComponent<Probe>();
    p.label = label;
    return p;
}
} // namespace

TEST_F(EngineTest, CreateEnableThenStartOnceBeforeFirstFrame) {
    SceneObject& o = SceneObject::create("A");
    Probe& p = addProbe(o, "a"); // create/enable ran with the default label
    g_events.clear();
    world.stepFrames(1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"a.start"}));
    EXPECT_EQ(p.frames, 1);
    o.setActive(false);
    o.setActive(true);
    world.stepFrames(2);
    EXPECT_EQ(g_events, (std::vector<std::string>{"a.start", "a.disable", "a.enable"}));
    EXPECT_EQ(p.frames, 3);
}

TEST_F(EngineTest, ObjectActivatedLaterCreatesAndStartsThen) {
    SceneObject& parent = SceneObject::create("Parent");
    parent.setActive(false);
    SceneObject& child = SceneObject::create("Child", &parent);
    Probe& p = addProbe(child, "c");
    world.stepFrames(3);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(p.frames, 0);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    parent.setActive(true);
    EXPECT_EQ(g_events, (std::vector<std::string>{"c.create", "c.enable"}));
    world.stepFrames(1);
    EXPECT_EQ(g_events.back(), "c.start");
    EXPECT_EQ(p.frames, 1);
}

TEST_F(EngineTest, DisabledComponentGetsNoCallbacksAndStartsWhenEnabled) {
    SceneObject& o = SceneObject::create("A");
    Probe& p = addProbe(o, "a");
    p.setEnabled(false);
    world.stepFrames(2);
    EXPECT_FALSE(p.hasStarted());
    EXPECT_EQ(p.frames, 0);
    p.setEnabled(true);
    world.stepFrames(1);
    EXPECT_TRUE(p.hasStarted());
    EXPECT_EQ(p.frames, 1);
}

// Each pass calls only the components that have something for it; one with nothing for a
// pass still gets the others, and a pass keeps the order the components became live in.
class FrameOnly : public Component {
  public:
    std::string label = "f";
    Ref<Component> disables; // switched off from this one's frame callback, once
    void onFrame() override {
        g_events.push_back(label + ".frame");
        if (Component* c = disables.get()) {
            c->setEnabled(false);
            disables = {};
        }
    }
};
class StepAndAfter : public Component {
  public:
    std::string label = "s";
    void onStep() override { g_events.push_back(label + ".step"); }
    void onAfterFrame() override { g_events.push_back(label + ".after"); }
};
class Quiet : public Component {};

TEST_F(EngineTest, EachPassCallsItsOwnComponentsInTheOrderTheyBecameLive) {
    SceneObject& o = SceneObject::create("A");
    auto& a = o.addComponent<FrameOnly>();
    a.label = "a";
    o.addComponent<Quiet>();
    auto& b = o.addComponent<StepAndAfter>();
    b.label = "b";
    auto& c = o.addComponent<FrameOnly>();
    c.label = "c";
    auto& d = o.addComponent<StepAndAfter>();
    d.label = "d";
    using Events = std::vector<std::string>;
    const Events frame = {"b.step", "d.step", "a.frame", "c.frame", "b.after", "d.after"};
    world.stepFrames(2); // 1/60 s frames: one step in each of the first two
    g_events.clear();
    world.stepFrames(1);
    EXPECT_EQ(g_events, frame);
    // Turned off and on again, a component runs after the others in every pass it has.
    a.setEnabled(false);
    b.setEnabled(false);
    a.setEnabled(true);
    b.setEnabled(true);
    g_events.clear();
    world.stepFrames(1);
    EXPECT_EQ(g_events, (Events{"d.step", "b.step", "c.frame", "a.frame", "d.after", "b.after"}));
    // Switched off by an earlier component in the same pass, it misses the rest of the frame.
    c.disables = Ref<Component>(a);
    g_events.clear();
    world.stepFrames(1);
    EXPECT_EQ(g_events, (Events{"d.step", "b.step", "c.frame", "d.after", "b.after"}));
}

TEST_F(EngineTest, PhysicsStepsFollowScaledTime) {
    SceneObject& o = SceneObject::create("A");
    Probe& p = addProbe(o, "a");
    world.engine().runFor(1.0);
    EXPECT_EQ(p.steps, 50);
    Time::setTimeScale(0);
    world.stepFrames(120);
    EXPECT_EQ(p.steps, 50);
    Time::setTimeScale(0.0001f);
    world.stepFrames(600); // 10 s of real time: 0.001 s of game time
    EXPECT_EQ(p.steps, 50);
    EXPECT_NEAR(Time::time(), 1.001, 1e-4);
}

TEST_F(EngineTest, DestructionHappensAtEndOfFrameAndReferencesReadEmpty) {
    SceneObject& o = SceneObject::create("A");
    SceneObject& child = SceneObject::create("B", &o);
    Probe& p = addProbe(child, "b");
    Ref<SceneObject> ref(o);
    Ref<Probe> pref(p);
    world.stepFrames(1);
    o.destroy();
    EXPECT_TRUE(ref.isValid()); // still there until the frame ends
    world.stepFrames(1);
    EXPECT_FALSE(ref.isValid());
    EXPECT_TRUE(ref.isDestroyed());
    EXPECT_FALSE(pref);
    EXPECT_EQ(g_events.back(), "b.destroy");
    EXPECT_EQ(SceneObject::find("A"), nullptr);
    // A new object reusing the slot does not revive the old reference.
    SceneObject::create("C");
    EXPECT_FALSE(ref.isValid());
}

TEST_F(EngineTest, LookupsSeeActiveObjectsOnlyButChildrenIncludeInactive) {
    SceneObject& root = SceneObject::create("Root");
    SceneObject& a = SceneObject::create("A", &root);
    SceneObject& b = SceneObject::create("B", &root);
    a.setTag("Enemy");
    b.setTag("Enemy");
    b.setActive(false);
    EXPECT_EQ(SceneObject::find("B"), nullptr);
    EXPECT_EQ(SceneObject::findWithTag("Enemy"), &a);
    EXPECT_EQ(SceneObject::findAllWithTag("Enemy").size(), 1u);
    EXPECT_EQ(root.findChild("B"), &b);
    EXPECT_EQ(root.child(1), &b);
    EXPECT_EQ(root.child(2), nullptr);
    EXPECT_EQ(&b.root(), &root);
    addProbe(b, "b");
    EXPECT_EQ(root.getComponentInChildren<Probe>(), nullptr);
    EXPECT_NE(root.getComponentInChildren<Probe>(true), nullptr);
}

TEST_F(EngineTest, KeptObjectSurvivesSceneChange) {
    SceneObject& keep = SceneObject::create("Keeper");
    Probe& p = addProbe(keep, "k");
    keep.keepAcrossLoads();
    SceneObject& gone = SceneObject::create("Gone");
    addProbe(gone, "g");
    Ref<SceneObject> keepRef(keep), goneRef(gone);
    world.engine().newScene("Next");
    EXPECT_TRUE(keepRef.isValid());
    EXPECT_FALSE(goneRef.isValid());
    EXPECT_EQ(SceneObject::find("Keeper"), &keep);
    world.stepFrames(1);
    EXPECT_GE(p.frames, 1);
}

TEST_F(EngineTest, ScheduledCallsRunByNameOnceRepeatingAndCancel) {
    SceneObject& o = SceneObject::create("A");
    Probe& p = addProbe(o, "a");
    p.scheduleCall("Ping", 0.5f);
    world.runFor(0.45);
    EXPECT_EQ(p.pings, 0);
    world.runFor(0.06);
    EXPECT_EQ(p.pings, 1);
    world.runFor(1);
    EXPECT_EQ(p.pings, 1);
    p.scheduleRepeating("Ping", 0, 0.25f);
    world.runFor(1.01);
    EXPECT_EQ(p.pings, 1 + 5); // at 0, 0.25, 0.5, 0.75, 1.0
    p.cancelCall("Ping");
    world.runFor(1);
    EXPECT_EQ(p.pings, 6);
    testsupport::LogRecorder log;
    p.scheduleCall("NoSuchHandler", 0);
    EXPECT_TRUE(log.contains("NoSuchHandler"));
}

TEST_F(EngineTest, ScheduledCallWaitsForGameTime) {
    SceneObject& o = SceneObject::create("A");
    Probe& p = addProbe(o, "a");
    p.scheduleCall("Ping", 1);
    Time::setTimeScale(0);
    world.stepFrames(300);
    EXPECT_EQ(p.pings, 0);
    Time::setTimeScale(0.0001f);
    world.stepFrames(600);
    EXPECT_EQ(p.pings, 0);
    Time::setTimeScale(1);
    world.runFor(1.01);
    EXPECT_EQ(p.pings, 1);
}

namespace {
// Hides its own object when it is created, as panels that start hidden do.
class HideOnCreate : public Component {
  public:
    void onCreate() override { object().setActive(false); }
};

// Looks the scene up while it is being torn down, as game code does in its disable and
// destroy callbacks.
class LooksUpOnTeardown : public Component {
  public:
    static inline int lookups = 0;
    void onDisable() override {
        SceneObject::find("Anything");
        ++lookups;
    }
    void onDestroy() override {
        SceneObject::findWithTag("Player");
        Scenes::active();
        ++lookups;
    }
};

// Adds to its own object while that object is being destroyed.
class GrowsOnDestroy : public Component {
  public:
    void onDestroy() override {
        for (int i = 0; i < 8; ++i) {
            object().addComponent<Component>();
        }
        SceneObject::create("Debris", &object());
    }
};
} // namespace

TEST_F(EngineTest, ObjectHiddenByItsOwnCreationKeepsItsChildrenInactive) {
    SceneObject& panel = SceneObject::create("Panel");
    panel.setActive(false);
    SceneObject& item = SceneObject::create("Item", &panel);
    Probe& p = addProbe(item, "item");
    panel.addComponent<HideOnCreate>();
    panel.setActive(true);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_FALSE(item.activeInHierarchy());
    world.stepFrames(2);
    EXPECT_EQ(p.frames, 0);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(EngineTest, TeardownCallbacksMayLookUpTheScene) {
    LooksUpOnTeardown::lookups = 0;
    SceneObject::create("A").addComponent<LooksUpOnTeardown>();
    world.stepFrames(1);
    world.engine().newScene("Next");
    EXPECT_EQ(LooksUpOnTeardown::lookups, 2);
    EXPECT_EQ(Scenes::active().name(), "Next");
    SceneObject::create("B").addComponent<LooksUpOnTeardown>();
    world.engine().newScene("Last"); // a scene made in code goes the same way
    EXPECT_EQ(LooksUpOnTeardown::lookups, 4);
}

TEST_F(EngineTest, DestroyCallbackMayAddToItsDyingObject) {
    for (bool viaSceneChange : {false, true}) {
        SceneObject& o = SceneObject::create("A");
        o.addComponent<GrowsOnDestroy>();
        addProbe(o, "after"); // the walk over the components goes on past the growth
        Ref<SceneObject> ref(o);
        world.stepFrames(1);
        if (viaSceneChange) {
            world.engine().newScene("Next");
        } else {
            o.destroy();
            world.stepFrames(1);
        }
        EXPECT_FALSE(ref.isValid());
        EXPECT_EQ(g_events.back(), "after.destroy");
        EXPECT_EQ(SceneObject::find("Debris"), nullptr);
    }
}

TEST_F(EngineTest, ScheduledCallMayScheduleItselfAgain) {
    struct Rescheduler : Component {
        static void describe(TypeBuilder<Rescheduler>& t) {
            t.handler("Again", &Rescheduler::Again);
        }
        int calls = 0;
        void Again() {
            ++calls;
            cancelCall();
            scheduleCall("Again", 0);
        }
    };
    TypeRegistry::registerComponent<Rescheduler>("Rescheduler");
    Rescheduler& r = SceneObject::create("A").addComponent<Rescheduler>();
    r.scheduleCall("Again", 0);
    world.stepFrames(5);
    EXPECT_EQ(r.calls, 5); // once a frame: a call scheduled by a call waits for the next pass
    EXPECT_TRUE(r.isCallScheduled("Again"));
}

namespace {
// Writes a key when a body enters its trigger and notes whether an earlier write of the same
// step was still waiting for its commit.
class TriggerWriter : public Component {
  public:
    std::string key;
    bool sawPending = false;
    void onTriggerEnter(Collider&) override {
        sawPending = PrefStore::hasPending();
        PrefStore::setInt(key, PrefStore::getInt(key) + 1);
    }
};
} // namespace

TEST(EngineStepCommit, TriggerWritesOfOneStepCommitOnceAfterTheStep) {
    testsupport::TestWorld world;
    world.engine().newScene("Commit");
    SceneObject& zone = SceneObject::create("Zone");
    auto& zc = zone.addComponent<BoxCollider>();
    zc.isTrigger = true;
    zc.size = {4, 4, 4};
    auto& first = zone.addComponent<TriggerWriter>();
    first.key = "first";
    auto& second = zone.addComponent<TriggerWriter>();
    second.key = "second";
    SceneObject& crate = SceneObject::create("Crate");
    crate.addComponent<BoxCollider>();
    crate.addComponent<RigidBody>().useGravity = false;

    world.stepFrames(3);
    EXPECT_FALSE(first.sawPending);
    EXPECT_TRUE(second.sawPending) << "the first callback's write was committed inside the step";
    EXPECT_FALSE(PrefStore::hasPending()) << "the step's writes were not committed after it";
    world.reopenStore();
    EXPECT_EQ(PrefStore::getInt("first"), 1);
    EXPECT_EQ(PrefStore::getInt("second"), 1);
}

// A full-screen advert pauses the game as a phone does behind one: no game time, no step or
// frame callback, no start, while the advert itself runs on and ends; then the game goes on.
TEST(EngineAdvertHold, AFullScreenAdvertHoldsTheGameUntilItEnds) {
    testsupport::TestWorld world(false);
    SimulatedAdSettings settings;
    settings.showSeconds = 1.0f;
    auto& adverts =
        world.engine().addSystem<AdvertSystem>(std::make_unique<SimulatedAdServices>(settings));
    world.engine().newScene("Hold");
    SceneObject& o = SceneObject::create("Probe");
    Probe& p = o.addComponent<Probe>();
    auto inters = adverts.services().sdk().createInterstitial("inters-1");
    inters->load(AdRequest::plain());
    world.stepFrames(3);
    inters->show();
    world.stepFrames(3); // the advert comes up on a later frame
    ASSERT_TRUE(Adverts::showing());

    const double time = Time::time();
    const int frames = p.frames, steps = p.steps;
    SceneObject& late = SceneObject::create("Late"); // made under the advert
    Probe& latecomer = addProbe(late, "late");
    g_events.clear();
    world.stepFrames(30); // half a second under the advert
    EXPECT_EQ(Time::time(), time);
    EXPECT_EQ(p.frames, frames);
    EXPECT_EQ(p.steps, steps);
    EXPECT_TRUE(g_events.empty()) << "the new component started under the advert";

    ASSERT_TRUE(Adverts::waitOut(world.engine(), 60)) << "the advert did not end on time";
    world.stepFrames(2);
    EXPECT_GT(Time::time(), time);
    EXPECT_GT(p.frames, frames);
    EXPECT_EQ(g_events, (std::vector<std::string>{"late.start"}));
    EXPECT_GT(latecomer.frames, 0);
}

TEST(EngineInvariants, ASecondEngineStopsTheProgramWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            platform::Engine first;
            platform::Engine second;
        },
        "internal error: a second engine started while one runs");
    EXPECT_DEATH(platform::Engine::current(), "engine was used before it started");
}
