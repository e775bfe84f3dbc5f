#include "platform/physics.h"

#include "platform/detail/bullet_world.h"
#include "platform/engine.h"
#include "platform/scene_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

using namespace platform;

namespace {

/// Writes every physics event its object hears as "kind other-name".
class Recorder : public Component {
  public:
    std::vector<std::string> events;
    std::vector<std::string> tags;
    void onTriggerEnter(Collider& other) override {
        events.push_back("enter " + other.object().name());
    }
    void onTriggerStay(Collider& other) override {
        events.push_back("stay " + other.object().name());
    }
    void onTriggerExit(Collider& other) override {
        events.push_back("exit " + other.object().name());
    }
    void onCollisionBegin(const Collision& c) override {
        events.push_back("begin " + c.object->name());
        tags.push_back(c.object->tag());
    }
    int count(const std::string& e) const {
        int n = 0;
        for (auto& x : events) {
            n += x == e;
        }
        return n;
    }
};

class PhysicsWorld : public ::testing::Test {
  protected:
    PhysicsWorld() : physics(engine.addSystem<PhysicsSystem>()) { engine.newScene("Test"); }

    SceneObject& box(const std::string& name, Vec3 position, Vec3 size, bool trigger = false,
                     SceneObject* parent = nullptr) {
        SceneObject& o = SceneObject::create(name, parent);
        o.transform().setPosition(position);
        auto& c = o.addComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return o;
    }
    RigidBody& body(SceneObject& o, Vec3 velocity = {}, bool gravity = true) {
        auto& rb = o.addComponent<RigidBody>();
        rb.useGravity = gravity;
        rb.setVelocity(velocity);
        return rb;
    }
    void ground() { box("Ground", {0, -0.5f, 0}, {200, 1, 200}); }
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            engine.runFrame(0.02f);
        }
    }

    Engine engine;
    PhysicsSystem& physics;
};

// A body gliding through a zone: the zone and the body each hear one enter, stays while the
// body is inside, and one exit, in that order.
TEST_F(PhysicsWorld, BodyCrossingATriggerHearsOneEnterStaysAndOneExit) {
    SceneObject& zone = box("Zone", {0, 0, 10}, {4, 4, 2}, true);
    auto& zoneLog = zone.addComponent<Recorder>();
    SceneObject& car = box("Car", {0, 0, 0}, {1, 1, 1});
    body(car, {0, 0, 10}, false);
    auto& carLog = car.addComponent<Recorder>();
    steps(150); // 3 s: 30 m travelled

    for (auto* log : {&zoneLog, &carLog}) {
        const std::string other = log == &zoneLog ? "Car" : "Zone";
        ASSERT_FALSE(log->events.empty());
        EXPECT_EQ(log->events.front(), "enter " + other);
        EXPECT_EQ(log->events.back(), "exit " + other);
        EXPECT_EQ(log->count("enter " + other), 1);
        EXPECT_EQ(log->count("exit " + other), 1);
        // Inside for about (2 + 1) m at 10 m/s = 0.3 s = 15 steps.
        EXPECT_GE(log->count("stay " + other), 10);
        EXPECT_LE(log->count("stay " + other), 18);
    }
    EXPECT_NEAR(car.transform().position().z, 30, 0.5f);
}

TEST_F(PhysicsWorld, StaticObjectsWithoutBodiesReportNothingToEachOther) {
    SceneObject& zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    auto& log = zone.addComponent<Recorder>();
    box("Wall", {0, 0, 0}, {1, 1, 1});
    steps(10);
    EXPECT_TRUE(log.events.empty());
}

// Layer 8 against 9 switched off: no trigger events and no contact; other pairs unaffected.
TEST(PhysicsLayers, IgnoredLayerPairsNeitherTriggerNorCollide) {
    struct Case {
        int bodyLayer;
        bool expectEvents;
    };
    for (Case c : {Case{9, false}, Case{8, true}, Case{0, true}}) {
        Engine fresh;
        auto& phys = fresh.addSystem<PhysicsSystem>();
        fresh.newScene("Layers");
        phys.setLayerCollision(8, 9, false);
        EXPECT_FALSE(phys.layersCollide(9, 8));
        SceneObject& zone = SceneObject::create("Zone");
        zone.setLayer(8);
        zone.transform().setPosition({0, 0, 5});
        auto& zc = zone.addComponent<BoxCollider>();
        zc.isTrigger = true;
        zc.size = {4, 4, 2};
        auto& log = zone.addComponent<Recorder>();
        SceneObject& floor = SceneObject::create("Floor");
        floor.setLayer(8);
        floor.transform().setPosition({0, -3, 0});
        floor.addComponent<BoxCollider>().size = {100, 1, 100};
        SceneObject& mover = SceneObject::create("Mover");
        mover.setLayer(c.bodyLayer);
        mover.addComponent<BoxCollider>();
        auto& rb = mover.addComponent<RigidBody>();
        rb.setVelocity({0, 0, 10});
        for (int i = 0; i < 100; ++i) {
            fresh.runFrame(0.02f);
        }
        EXPECT_EQ(!log.events.empty(), c.expectEvents) << "layer " << c.bodyLayer;
        // On an ignored layer the body also falls through the floor.
        EXPECT_EQ(mover.transform().position().y > -3, c.expectEvents) << "layer " << c.bodyLayer;
    }
}

TEST_F(PhysicsWorld, CollisionBeginNamesTheOtherColliderOnceWhileResting) {
    SceneObject& rock = box("Rock", {0, 0.5f, 0}, {2, 1, 2});
    rock.setTag("Enemy");
    auto& rockLog = rock.addComponent<Recorder>();
    SceneObject& crate = box("Crate", {0, 3, 0}, {1, 1, 1});
    body(crate);
    auto& crateLog = crate.addComponent<Recorder>();
    steps(100); // falls, lands, rests for most of 2 s
    EXPECT_EQ(crateLog.events, std::vector<std::string>{"begin Rock"});
    EXPECT_EQ(crateLog.tags, std::vector<std::string>{"Enemy"});
    EXPECT_EQ(rockLog.events, std::vector<std::string>{"begin Crate"});
    EXPECT_NEAR(crate.transform().position().y, 1.5f, 0.05f);
}

TEST_F(PhysicsWorld, CollisionBeginCarriesTheImpactVelocity) {
    ground();
    SceneObject& crate = box("Crate", {0, 5, 0}, {1, 1, 1});
    body(crate);
    struct Impact : Component {
        Vec3 v;
        void onCollisionBegin(const Collision& c) override { v = c.relativeVelocity; }
    };
    auto& impact = crate.addComponent<Impact>();
    steps(80);
    // Falling 4.5 m: about 9.4 m/s downward; the ground moves up relative to the crate.
    EXPECT_NEAR(impact.v.y, 9.4f, 0.6f);
}

// The world looks only at what moved since the last step: a move anywhere up a collider's
// chain still reaches it, also after long still spells and under a parent it was moved to.
TEST_F(PhysicsWorld, StaticCollidersFollowEveryMoveUpTheirChain) {
    SceneObject& holder = SceneObject::create("Holder");
    SceneObject& wall = box("Wall", {0, 1, 10}, {4, 4, 1}, false, &holder);
    auto hitsFrom = [&](float x) {
        RaycastHit hit;
        return physics.raycast({x, 1, 0}, {0, 0, 1}, 50, hit) && hit.collider &&
               &hit.collider->object() == &wall && std::abs(hit.distance - 9.5f) < 1e-3f;
    };
    steps(1);
    EXPECT_TRUE(hitsFrom(0));
    holder.transform().setPosition({20, 0, 0});
    steps(1);
    EXPECT_TRUE(hitsFrom(20));
    EXPECT_FALSE(hitsFrom(0));
    steps(200);
    holder.transform().setPosition({-20, 0, 0});
    steps(1);
    EXPECT_TRUE(hitsFrom(-20));
    // Under an object the world has never looked at, then moved with it.
    SceneObject& carrier = SceneObject::create("Carrier");
    carrier.transform().setPosition({-40, 0, 0});
    wall.setParent(&carrier, false);
    steps(1);
    EXPECT_TRUE(hitsFrom(-40));
    carrier.transform().setPosition({-60, 0, 0});
    steps(1);
    EXPECT_TRUE(hitsFrom(-60));
    EXPECT_FALSE(hitsFrom(-40));
}

// A body that has fallen asleep is not looked at each step, yet a move or a push from the game
// still reaches it, and the collision it then makes carries the velocity it was given.
TEST_F(PhysicsWorld, SleepingBodiesWakeToMovesAndPushesFromTheGame) {
    ground();
    SceneObject& crate = box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    auto& rb = body(crate);
    struct Impact : Component {
        std::vector<std::pair<std::string, Vec3>> hits;
        void onCollisionBegin(const Collision& c) override {
            hits.emplace_back(c.object->name(), c.relativeVelocity);
        }
    };
    auto& impact = crate.addComponent<Impact>();
    steps(200);
    ASSERT_EQ(impact.hits.size(), 1u);
    crate.transform().setPosition({10, 0.5f, 0});
    steps(150); // teleported, then asleep again where it was put
    EXPECT_NEAR(crate.transform().position().x, 10, 0.01f);
    box("Wall", {10, 1, 2}, {4, 2, 1});
    steps(1);
    rb.setVelocity({0, 0, 4});
    steps(50);
    ASSERT_EQ(impact.hits.size(), 2u);
    EXPECT_EQ(impact.hits[1].first, "Wall");
    // The wall stands still; the crate comes at it at the speed it was given, less what a
    // metre of sliding on the ground took (about 0.7 m/s).
    EXPECT_GT(impact.hits[1].second.z, -4.0f);
    EXPECT_LT(impact.hits[1].second.z, -3.0f);
    EXPECT_LT(crate.transform().position().z, 1.6f);
}

// Events go to the collider's own object and to its body's object, naming the exact collider.
TEST_F(PhysicsWorld, ChildCollidersReportThemselvesAndTheirBody) {
    SceneObject& zone = box("Zone", {0, 0, 6}, {6, 4, 1}, true);
    auto& zoneLog = zone.addComponent<Recorder>();
    SceneObject& car = SceneObject::create("Car");
    body(car, {0, 0, 10}, false);
    auto& carLog = car.addComponent<Recorder>();
    SceneObject& front = box("FrontEnd", {0, 0, 1}, {1, 1, 1}, false, &car);
    SceneObject& back = box("BackEnd", {0, 0, -1}, {1, 1, 1}, false, &car);
    auto& frontLog = front.addComponent<Recorder>();
    (void)back;
    steps(100);
    EXPECT_EQ(zoneLog.count("enter FrontEnd"), 1);
    EXPECT_EQ(zoneLog.count("enter BackEnd"), 1);
    EXPECT_EQ(zoneLog.count("exit FrontEnd"), 1);
    EXPECT_EQ(zoneLog.count("exit BackEnd"), 1);
    EXPECT_EQ(frontLog.count("enter Zone"), 1);
    // The body's object hears both of its colliders' events.
    EXPECT_EQ(carLog.count("enter Zone"), 2);
    EXPECT_EQ(carLog.count("exit Zone"), 2);
    // The front collider enters first.
    ASSERT_FALSE(zoneLog.events.empty());
    EXPECT_EQ(zoneLog.events.front(), "enter FrontEnd");
}

TEST_F(PhysicsWorld, DisablingInsideATriggerIsSilentAndReenablingEntersOnce) {
    SceneObject& zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    auto& zoneLog = zone.addComponent<Recorder>();
    auto* zoneCollider = zone.getComponent<BoxCollider>();
    SceneObject& crate = box("Crate", {0, 0, 0}, {1, 1, 1});
    body(crate, {}, false);
    steps(5);
    ASSERT_EQ(zoneLog.count("enter Crate"), 1);

    zoneCollider->setEnabled(false);
    zoneLog.events.clear();
    steps(5);
    EXPECT_TRUE(zoneLog.events.empty()) << zoneLog.events.front();

    zoneCollider->setEnabled(true);
    steps(5);
    EXPECT_EQ(zoneLog.count("enter Crate"), 1);
    EXPECT_EQ(zoneLog.count("exit Crate"), 0);
    EXPECT_GE(zoneLog.count("stay Crate"), 3);

    // An object switched off inside: nothing more, not even an exit.
    zoneLog.events.clear();
    crate.setActive(false);
    steps(5);
    EXPECT_TRUE(zoneLog.events.empty());
}

TEST_F(PhysicsWorld, AGateThatSwitchesItselfOffCountsOnePass) {
    struct Gate : Component {
        int passes = 0;
        void onTriggerEnter(Collider&) override {
            ++passes;
            object().getComponent<BoxCollider>()->setEnabled(false);
        }
    };
    SceneObject& gate = box("Gate", {0, 0, 5}, {4, 4, 1}, true);
    auto& g = gate.addComponent<Gate>();
    SceneObject& car = SceneObject::create("Car");
    body(car, {0, 0, 10}, false);
    box("A", {0, 0, 0.5f}, {1, 1, 1}, false, &car);
    box("B", {0, 0, -0.5f}, {1, 1, 1}, false, &car);
    steps(60);
    EXPECT_EQ(g.passes, 1);
}

TEST_F(PhysicsWorld, KinematicBodyStopsWhereItIsAndFollowsItsTransform) {
    ground();
    SceneObject& crate = box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    auto& rb = body(crate, {0, 0, 8});
    steps(25);
    float z = crate.transform().position().z;
    ASSERT_GT(z, 2.0f);
    rb.setKinematic(true);
    EXPECT_EQ(rb.velocity(), Vec3{});
    steps(50);
    EXPECT_FLOAT_EQ(crate.transform().position().z, z);
    EXPECT_EQ(rb.velocity(), Vec3{});

    // Moved by its transform, it pushes a dynamic body out of its way.
    SceneObject& other = box("Other", {0, 0.5f, z + 3}, {1, 1, 1});
    body(other);
    steps(2);
    for (int i = 0; i < 50; ++i) {
        crate.transform().translate({0, 0, 0.1f});
        steps(1);
    }
    EXPECT_GT(other.transform().position().z, z + 5.5f);

    rb.setKinematic(false);
    steps(5);
    EXPECT_FALSE(rb.isKinematic());
}

TEST_F(PhysicsWorld, MovingTheTransformTeleportsTheBodyAndKeepsItsVelocity) {
    SceneObject& crate = box("Crate", {0, 0, 0}, {1, 1, 1});
    auto& rb = body(crate, {0, 0, 5}, false);
    steps(10);
    crate.transform().setPosition({50, 0, 0});
    steps(10);
    Vec3 p = crate.transform().position();
    EXPECT_NEAR(p.x, 50, 1e-3f);
    EXPECT_NEAR(p.z, 1.0f, 0.05f); // 10 steps of 0.02 s at 5 m/s after the jump
    EXPECT_NEAR(rb.velocity().z, 5, 1e-3f);
}

TEST_F(PhysicsWorld, RaycastFindsTheNearestSolidColliderAndSkipsTriggers) {
    ground();
    box("Zone", {0, 1, 5}, {4, 4, 1}, true);
    box("Wall", {0, 1, 10}, {4, 4, 1});
    steps(1);
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0, 1, 0}, {0, 0, 1}, 50, hit));
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(hit.collider->object().name(), "Wall");
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
    EXPECT_FALSE(physics.raycast({0, 1, 0}, {0, 0, 1}, 9, hit));
    // The wall's layer masked out: the ray goes on to nothing.
    EXPECT_FALSE(physics.raycast({0, 1, 0}, {0, 0, 1}, 50, hit, ~1u));
}

// Colliders and bodies that leave from the middle of the world's lists (destroyed, switched
// off, switched back on) leave the others working: rays see exactly the live walls, and a body
// crossing a zone enabled after them still hears it.
TEST_F(PhysicsWorld, CollidersLeavingFromTheMiddleLeaveTheOthersWorking) {
    std::vector<SceneObject*> walls;
    for (int i = 1; i <= 5; ++i) {
        walls.push_back(
            &box("Wall" + std::to_string(i), {0, 1, 5.0f * static_cast<float>(i)}, {4, 4, 1}));
    }
    SceneObject& prop = box("Prop", {20, 5, 0}, {1, 1, 1});
    body(prop);
    steps(1);
    walls[0]->destroy();
    walls[1]->setActive(false);
    prop.destroy();
    SceneObject& zone = box("Zone", {-20, 0, 10}, {4, 4, 2}, true);
    auto& zoneLog = zone.addComponent<Recorder>();
    SceneObject& car = box("Car", {-20, 0, 0}, {1, 1, 1});
    body(car, {0, 0, 10}, false);
    steps(1);
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0, 1, 0}, {0, 0, 1}, 50, hit));
    EXPECT_EQ(hit.collider->object().name(), "Wall3");
    walls[1]->setActive(true);
    walls[3]->destroy();
    steps(1);
    ASSERT_TRUE(physics.raycast({0, 1, 0}, {0, 0, 1}, 50, hit));
    EXPECT_EQ(hit.collider->object().name(), "Wall2");
    ASSERT_TRUE(physics.raycast({0, 1, 17}, {0, 0, 1}, 50, hit));
    EXPECT_EQ(hit.collider->object().name(), "Wall5");
    steps(100);
    EXPECT_EQ(zoneLog.count("enter Car"), 1);
    EXPECT_EQ(zoneLog.count("exit Car"), 1);
}

TEST_F(PhysicsWorld, SphereAndCapsuleRestAtTheirSize) {
    ground();
    SceneObject& ball = SceneObject::create("Ball");
    ball.transform().setPosition({0, 2, 0});
    ball.addComponent<SphereCollider>().radius = 0.25f;
    body(ball);
    SceneObject& pill = SceneObject::create("Pill");
    pill.transform().setPosition({3, 3, 0});
    pill.transform().setLocalScale({2, 2, 2});
    auto& cap = pill.addComponent<CapsuleCollider>();
    cap.radius = 0.25f;
    cap.height = 2;
    cap.direction = 1;
    auto& pillBody = body(pill);
    pillBody.angularDrag = 5;
    steps(100);
    EXPECT_NEAR(ball.transform().position().y, 0.25f, 0.02f);
    // Scaled 2x: radius 0.5 and height 4; upright it stands on 2 m, lying down on 0.5 m.
    float y = pill.transform().position().y;
    EXPECT_TRUE(std::fabs(y - 2.0f) < 0.05f || std::fabs(y - 0.5f) < 0.05f) << y;
}

// A crate dropped on a rock, thrown up off it and landing again: a begin on both sides on
// exactly the steps where a touch starts, and nothing in between. Bullet finds contacts at the
// poses a step starts from, so a touch starts on the first step that starts with the crate
// within a millimetre of the rock after it was well clear (the crate stays upright: it only
// ever moves straight up and down).
TEST_F(PhysicsWorld, CollisionBeginComesOnTheStepEachTouchStarts) {
    SceneObject& rock = box("Rock", {0, 0.5f, 0}, {2, 1, 2});
    auto& rockLog = rock.addComponent<Recorder>();
    SceneObject& crate = box("Crate", {0, 2.5f, 0}, {1, 1, 1});
    auto& rb = body(crate);
    auto& crateLog = crate.addComponent<Recorder>();

    std::vector<int> expected, heard;
    bool clear = true;
    for (int step = 0; step < 200; ++step) {
        float gap = crate.transform().position().y - 0.5f - 1.0f; // before this step
        if (gap > 0.03f) {
            clear = true; // well beyond the 2 cm Bullet keeps a contact for
        } else if (gap <= 0.001f && clear) {
            clear = false;
            expected.push_back(step);
        }
        if (step == 80 || step == 150) {
            rb.setVelocity({0, 4, 0}); // off the rock for most of a second
        }
        std::size_t before = crateLog.events.size();
        steps(1);
        if (crateLog.events.size() != before) {
            heard.push_back(step);
        }
    }
    ASSERT_EQ(expected.size(), 3u) << "the crate should land three times";
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(crateLog.count("begin Rock"), 3);
    EXPECT_EQ(rockLog.count("begin Crate"), 3);
    EXPECT_EQ(rockLog.events.size(), 3u);
}

// A crate destroyed while resting on a rock and another put in its place before the next step
// (its contact may well reuse the old one's memory): the old pair ends without a word, the new
// one begins once. The same inside a zone: no exit for the old crate, one enter for the new one.
TEST_F(PhysicsWorld, APairRemovedWhileTouchingEndsSilentlyAndItsSuccessorBeginsOnce) {
    SceneObject& rock = box("Rock", {0, 0.5f, 0}, {2, 1, 2});
    auto& rockLog = rock.addComponent<Recorder>();
    SceneObject& zone = box("Zone", {0, 1.5f, 0}, {3, 2, 3}, true);
    auto& zoneLog = zone.addComponent<Recorder>();
    body(box("Old", {0, 1.5f, 0}, {1, 1, 1}));
    steps(30);
    ASSERT_EQ(rockLog.events, std::vector<std::string>{"begin Old"});
    ASSERT_EQ(zoneLog.count("enter Old"), 1);

    engine.activeScene().findRoot("Old")->destroy();
    engine.runFrame(0); // no step owed: the frame only frees the old crate
    body(box("New", {0, 1.5f, 0}, {1, 1, 1}));
    zoneLog.events.clear();
    steps(30);
    EXPECT_EQ(rockLog.events, (std::vector<std::string>{"begin Old", "begin New"}));
    EXPECT_EQ(zoneLog.count("exit Old"), 0);
    EXPECT_EQ(zoneLog.count("stay Old"), 0);
    EXPECT_EQ(zoneLog.count("enter New"), 1);
    EXPECT_GE(zoneLog.count("stay New"), 25);
}

// Bullet's contact hooks are process-wide: one set before the engine still hears every
// contact while the engine runs, and is back in place once the engine is gone.
TEST(PhysicsHooks, AnEarlierContactHookKeepsHearingAndIsPutBack) {
    static int started = 0;
    started = 0;
    ContactStartedCallback before = gContactStartedCallback;
    ContactStartedCallback earlier = [](btPersistentManifold* const&) { ++started; };
    gContactStartedCallback = earlier;
    {
        Engine engine;
        engine.addSystem<PhysicsSystem>();
        engine.newScene("Hooks");
        SceneObject& rock = SceneObject::create("Rock");
        rock.transform().setPosition({0, 0.5f, 0});
        rock.addComponent<BoxCollider>().size = {2, 1, 2};
        auto& log = rock.addComponent<Recorder>();
        SceneObject& crate = SceneObject::create("Crate");
        crate.transform().setPosition({0, 2, 0});
        crate.addComponent<BoxCollider>();
        crate.addComponent<RigidBody>();
        for (int i = 0; i < 50; ++i) {
            engine.runFrame(0.02f);
        }
        EXPECT_EQ(log.events, std::vector<std::string>{"begin Crate"});
        EXPECT_GE(started, 1);
        EXPECT_NE(gContactStartedCallback, earlier);
    }
    EXPECT_EQ(gContactStartedCallback, earlier);
    gContactStartedCallback = before;
}

// Same inputs, same results to the bit.
TEST(PhysicsDeterminism, TwoRunsOfTheSameWorldEndBitIdentical) {
    auto run = [] {
        Engine engine;
        engine.addSystem<PhysicsSystem>();
        engine.newScene("Pile");
        SceneObject& g = SceneObject::create("Ground");
        g.addComponent<BoxCollider>().size = {50, 1, 50};
        std::vector<SceneObject*> crates;
        for (int i = 0; i < 12; ++i) {
            SceneObject& c = SceneObject::create("Crate" + std::to_string(i));
            const auto f = static_cast<float>(i);
            c.transform().setPosition(
                {0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * f, 0.2f * f});
            c.transform().setEulerAngles({5.0f * f, 7.0f * f, 0});
            c.addComponent<BoxCollider>();
            c.addComponent<RigidBody>();
            crates.push_back(&c);
        }
        for (int i = 0; i < 200; ++i) {
            engine.runFrame(1.0f / 60.0f);
        }
        std::vector<float> out;
        for (auto* c : crates) {
            Vec3 p = c->transform().position();
            Quat q = c->transform().rotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    };
    std::vector<float> a = run();
    std::vector<float> b = run();
    EXPECT_EQ(a, b);
}

// The contact tables: any run of adds, drops and look-ups leaves exactly what a plain map holds.
// The hash puts keys on four homes only, so long runs collide, wrap round the end and are
// closed up again by every drop.
TEST(PhysicsContactTable, AddsDropsAndLookUpsAgreeWithAPlainMap) {
    struct FourHomes {
        std::uint64_t operator()(int k) const { return static_cast<std::uint64_t>(k % 4) << 61; }
    };
    detail::FlatTable<int, int, FourHomes> table;
    std::map<int, int> expected;
    std::mt19937 random(7);
    auto agree = [&] {
        std::map<int, int> held;
        table.forEach([&](int k, int& v) { EXPECT_TRUE(held.emplace(k, v).second); });
        ASSERT_EQ(held, expected);
        ASSERT_EQ(table.size(), expected.size());
        for (int k = 0; k < 80; ++k) {
            int* v = table.find(k);
            ASSERT_EQ(v != nullptr, expected.count(k) == 1) << "key " << k;
            if (v) {
                EXPECT_EQ(*v, expected[k]);
            }
        }
    };
    for (int round = 0; round < 4000; ++round) {
        int k = static_cast<int>(random() % 80);
        if (random() % 2 == 0) {
            if (expected.emplace(k, round).second) {
                table.insert(k, round);
            }
        } else {
            EXPECT_EQ(table.erase(k), expected.erase(k) == 1);
        }
        if (round % 97 == 0) {
            agree();
        }
        if (round % 1000 == 999) {
            table.eraseIf([](int key, int&) { return key % 3 == 0; });
            std::erase_if(expected, [](const auto& kv) { return kv.first % 3 == 0; });
            agree();
        }
    }
    agree();
}

} // namespace
