// The physics step of a level-sized world through the engine layer against plain Bullet on the
// same shapes with the same settings: ground, static obstacles, triggers, props and one
// driving car, at level size and at ten times the bodies. Prints the overhead ratios.
#include "platform/detail/bullet_world.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene_object.h"
#include "platform/vehicle.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

/// One level's worth of bodies is a copy: a 100 m ground of its own with 60 static obstacles,
/// 20 triggers and 30 props resting on it. Copies stand side by side on a square grid with a
/// gap between grounds, so every body of every copy rests on its copy's ground; the car drives
/// on the first.
struct Layout {
    struct Box {
        Vec3 at, size;
    };
    std::vector<Box> grounds, obstacles, triggers, props;
};

constexpr float kCopyPitch = 110; // metres between copies' centres: a 100 m ground and a gap

Layout makeLayout(int scale) {
    Layout l;
    int side = 1;
    while (side * side < scale) {
        ++side;
    }
    auto grid = [](int i, float spacing, float offset) {
        return Vec3{offset + spacing * static_cast<float>(i % 10), 0,
                    offset + spacing * static_cast<float>(i / 10)};
    };
    for (int copy = 0; copy < scale; ++copy) {
        Vec3 o{kCopyPitch * static_cast<float>(copy % side), 0,
               kCopyPitch * static_cast<float>(copy / side)};
        l.grounds.push_back({o + Vec3{0, -0.5f, 0}, {100, 1, 100}});
        for (int i = 0; i < 60; ++i) {
            Vec3 p = o + grid(i, 9, -45);
            l.obstacles.push_back({{p.x, 0.5f, p.z}, {1.5f, 1, 1.5f}});
        }
        for (int i = 0; i < 20; ++i) {
            Vec3 p = o + grid(i, 9, -40);
            l.triggers.push_back({{p.x, 1, p.z}, {4, 2, 1}});
        }
        for (int i = 0; i < 30; ++i) {
            Vec3 p = o + grid(i, 9, -41);
            l.props.push_back({{p.x, 0.25f, p.z + 3}, {0.5f, 0.5f, 0.5f}});
        }
    }
    return l;
}

DriveInput circling() {
    DriveInput in;
    in.throttle = 0.5f;
    in.steer = 0.4f;
    return in;
}

/// The world through the engine layer.
struct EngineWorld {
    Engine engine;
    PhysicsSystem* physics;
    CarController* car = nullptr;
    std::vector<Collider*> colliders;
    std::size_t propCount = 0;

    explicit EngineWorld(const Layout& l) {
        physics = &engine.addSystem<PhysicsSystem>();
        engine.newScene("Bench");
        auto add = [&](const char* name, const Layout::Box& b, bool trigger, bool body) {
            SceneObject& o = SceneObject::create(name);
            o.transform().setPosition(b.at);
            auto& c = o.addComponent<BoxCollider>();
            c.size = b.size;
            c.isTrigger = trigger;
            colliders.push_back(&c);
            if (body) {
                o.addComponent<RigidBody>().mass = 20;
                ++propCount;
            }
        };
        for (auto& b : l.grounds) {
            add("Ground", b, false, false);
        }
        for (auto& b : l.obstacles) {
            add("Obstacle", b, false, false);
        }
        for (auto& b : l.triggers) {
            add("Zone", b, true, false);
        }
        for (auto& b : l.props) {
            add("Prop", b, false, true);
        }
        SceneObject& c = SceneObject::create("Car");
        c.setLayer(8);
        c.transform().setPosition({2, 0.6f, 2});
        c.addComponent<RigidBody>().centerOfMass = {0, -0.3f, 0};
        auto& box = c.addComponent<BoxCollider>();
        box.size = {1.8f, 0.8f, 4.2f};
        box.center = {0, 0.25f, 0};
        car = &c.addComponent<CarController>();
        car->playerControlled = false;
        // Settled until the props sleep (Bullet waits two seconds at rest), as in a level.
        engine.runFrames(150, 0.02f);
        carBody = c.getComponent<RigidBody>()->impl();
    }
    /// What the car's controller handed Bullet for one step, for the plain copy to replay.
    struct Controls {
        float force[4], brake[4], steer[2];
        btVector3 push; // the chassis force set before the step (the controller's air drag)
    };
    std::vector<Controls>* recording = nullptr;
    RigidBody::Impl* carBody = nullptr;
    void step() {
        car->setInput(circling());
        car->onStep();
        if (recording) {
            recording->push_back(controls());
        }
        physics->physicsStep(0.02f);
    }
    Controls controls() const {
        RigidBody::Impl& b = *carBody;
        Controls c;
        for (int i = 0; i < 4; ++i) {
            c.force[i] = b.vehicle->getWheelInfo(i).m_engineForce;
            c.brake[i] = b.vehicle->getWheelInfo(i).m_brake;
        }
        c.steer[0] = b.vehicle->getSteeringValue(0);
        c.steer[1] = b.vehicle->getSteeringValue(1);
        c.push = b.body->getTotalForce();
        return c;
    }
};

/// Wheel rays as any game on this ground needs them: not the car's own chassis, not through
/// triggers, hitting static objects too, and the precise ray test on large boxes. (Bullet's
/// default vehicle ray caster takes only rigid bodies as ground, so a car on a static ground
/// never touches it, and its rays start inside the car's own chassis.)
class PlainRaycaster : public btVehicleRaycaster {
  public:
    PlainRaycaster(btDynamicsWorld& world, const btCollisionObject* chassis)
        : m_world(world), m_chassis(chassis) {}
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& a, const btVector3& b, const btCollisionObject* self)
                : ClosestRayResultCallback(a, b), m_self(self) {
                m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            }
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                return o != m_self &&
                       !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
            }
            const btCollisionObject* m_self;
        } cb(from, to, m_chassis);
        m_world.rayTest(from, to, cb);
        if (!cb.hasHit()) {
            return nullptr;
        }
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

  private:
    btDynamicsWorld& m_world;
    const btCollisionObject* m_chassis;
};

/// The same shapes in a bare Bullet world with the same settings.
struct PlainWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btCompoundShape> chassisShape;
    std::unique_ptr<btRigidBody> chassis;
    std::unique_ptr<PlainRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    long touching = 0;
    double bulletSeconds = 0; // inside stepSimulation

    PlainWorld(EngineWorld& from) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        // Same shapes as the engine built: copy each collider's shape recipe.
        Engine& e = from.engine;
        for (auto& root : e.activeScene().roots()) {
            auto* c = root->getComponent<BoxCollider>();
            if (!c || root->name() == "Car") {
                continue;
            }
            bool prop = root->getComponent<RigidBody>() != nullptr;
            detail::ShapeBuild sb = detail::buildShape(*c, !prop && !c->isTrigger);
            btTransform t = detail::worldTransform(*root);
            if (sb.tile) {
                shapes.push_back(std::move(sb.tile));
            }
            btCollisionShape* s = sb.shape.get();
            shapes.push_back(std::move(sb.shape));
            if (prop) {
                btVector3 inertia;
                s->calculateLocalInertia(20, inertia);
                auto b = std::make_unique<btRigidBody>(20, nullptr, s, inertia);
                b->setWorldTransform(t);
                // The body's own settings as the engine made them (damping from its drag).
                const btRigidBody& same = *root->getComponent<RigidBody>()->impl()->body;
                b->setDamping(same.getLinearDamping(), same.getAngularDamping());
                // Asleep where the engine's sleeps: both worlds then hold the same resting props.
                b->setLinearVelocity(same.getLinearVelocity());
                b->setAngularVelocity(same.getAngularVelocity());
                b->forceActivationState(same.getActivationState());
                b->setDeactivationTime(same.getDeactivationTime());
                world.addRigidBody(b.get());
                bodies.push_back(std::move(b));
            } else {
                auto o = std::make_unique<btCollisionObject>();
                o->setCollisionShape(s);
                o->setWorldTransform(t);
                o->setCollisionFlags(c->isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                                        btCollisionObject::CF_STATIC_OBJECT
                                                  : btCollisionObject::CF_STATIC_OBJECT);
                o->forceActivationState(ISLAND_SLEEPING);
                world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                         btBroadphaseProxy::AllFilter ^
                                             btBroadphaseProxy::StaticFilter);
                objects.push_back(std::move(o));
            }
        }
        // The car: the same compound, mass, tuning and wheels as the engine's.
        RigidBody& rb = *from.car->object().getComponent<RigidBody>();
        btRigidBody& src = *rb.impl()->body;
        chassis = std::make_unique<btRigidBody>(rb.mass, nullptr, src.getCollisionShape(),
                                                btVector3(1, 1, 1));
        chassis->setMassProps(rb.mass, btVector3(1, 1, 1) / src.getInvInertiaDiagLocal());
        chassis->setWorldTransform(src.getWorldTransform());
        chassis->setLinearVelocity(src.getLinearVelocity());
        chassis->setAngularVelocity(src.getAngularVelocity());
        chassis->setDamping(src.getLinearDamping(), src.getAngularDamping());
        chassis->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(chassis.get());
        raycaster = std::make_unique<PlainRaycaster>(world, chassis.get());
        btRaycastVehicle& v = *rb.impl()->vehicle;
        vehicle =
            std::make_unique<btRaycastVehicle>(rb.impl()->tuning, chassis.get(), raycaster.get());
        vehicle->setCoordinateSystem(0, 1, 2);
        for (int i = 0; i < v.getNumWheels(); ++i) {
            const btWheelInfo& w = v.getWheelInfo(i);
            btWheelInfo& n = vehicle->addWheel(
                w.m_chassisConnectionPointCS, w.m_wheelDirectionCS, w.m_wheelAxleCS,
                w.m_suspensionRestLength1, w.m_wheelsRadius, rb.impl()->tuning, w.m_bIsFrontWheel);
            n.m_rollInfluence = w.m_rollInfluence;
        }
        world.addAction(vehicle.get());
        // Settled with the controls the engine's car has now, as the engine's world was.
        const EngineWorld::Controls idle = from.controls();
        for (int i = 0; i < 50; ++i) {
            step(idle);
        }
    }
    /// One step with the controls the engine's car had on the same step.
    void step(const EngineWorld::Controls& c) {
        for (int i = 0; i < 4; ++i) {
            vehicle->applyEngineForce(c.force[i], i);
            vehicle->setBrake(c.brake[i], i);
        }
        vehicle->setSteeringValue(c.steer[0], 0);
        vehicle->setSteeringValue(c.steer[1], 1);
        chassis->applyCentralForce(c.push);
        auto t0 = std::chrono::steady_clock::now();
        world.stepSimulation(0.02f, 0, 0.02f);
        bulletSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // What a game needs of the step at least: the touching pairs.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            touching += dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0;
        }
    }
};

/// The engine car's controls over n steps of its world, for the plain copy to replay.
std::vector<EngineWorld::Controls> record(EngineWorld& w, int n) {
    std::vector<EngineWorld::Controls> out;
    out.reserve(static_cast<std::size_t>(n));
    w.recording = &out;
    for (int i = 0; i < n; ++i) {
        w.step();
    }
    w.recording = nullptr;
    return out;
}

void BM_EngineLayerStep(benchmark::State& state) {
    EngineWorld w(makeLayout(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        w.step();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineLayerStep)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_PlainBulletStep(benchmark::State& state) {
    // The engine world stays alive: the plain car shares its chassis shape. The copy is made
    // first; the engine world then drives on to record the controls the copy replays.
    EngineWorld w(makeLayout(static_cast<int>(state.range(0))));
    PlainWorld plain(w);
    std::vector<EngineWorld::Controls> controls = record(w, 2000);
    std::size_t next = 0;
    for (auto _ : state) {
        plain.step(controls[next++ % controls.size()]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBulletStep)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

/// Both worlds side by side in one run; microseconds per step, best of several rounds. The
/// rounds alternate (each plain round replays the engine round before it), so a busy spell of
/// the machine falls on both. Both worlds then have taken the same steps with the same controls:
/// the distance between their cars says whether the copy was fair.
void compare(int scale) {
    EngineWorld engineWorld(makeLayout(scale));
    PlainWorld plain(engineWorld);
    constexpr int kRounds = 7, kSteps = 200;
    std::vector<EngineWorld::Controls> controls;
    controls.reserve(kSteps);
    double a = 1e30, b = 1e30, own = 0, plainBullet = 0;
    auto micros = [](std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since)
                   .count() /
               kSteps;
    };
    for (int round = 0; round < kRounds; ++round) {
        controls.clear();
        engineWorld.recording = &controls;
        detail::StepClock clock;
        detail::g_stepClock = &clock;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) {
            engineWorld.step();
        }
        double us = micros(t0);
        if (us < a) {
            a = us;
            // The engine's own work: its step without Bullet's stepSimulation inside it.
            own = (clock.seconds - clock.bulletSeconds) * 1e6 / kSteps;
        }
        detail::g_stepClock = nullptr;
        engineWorld.recording = nullptr;
        double inside = plain.bulletSeconds;
        t0 = std::chrono::steady_clock::now();
        for (const EngineWorld::Controls& c : controls) {
            plain.step(c);
        }
        us = micros(t0);
        if (us < b) {
            b = us;
            plainBullet = (plain.bulletSeconds - inside) * 1e6 / kSteps;
        }
    }
    int awake = 0, fallen = 0;
    for (auto& root : engineWorld.engine.activeScene().roots()) {
        if (RigidBody* rb = root->getComponent<RigidBody>(); rb && root->name() != "Car") {
            awake += rb->impl()->body->isActive() ? 1 : 0;
            fallen += root->transform().position().y < -1 ? 1 : 0;
        }
    }
    btVector3 apart = engineWorld.carBody->body->getWorldTransform().getOrigin() -
                      plain.chassis->getWorldTransform().getOrigin();
    std::printf(
        "physics step, %3dx level (%zu props, %d awake, %d fallen): engine layer %.1f us "
        "(its own work outside Bullet's step %.2f us), plain Bullet %.1f us (its step %.1f us), "
        "overhead %.3fx; cars %.3f mm apart after %d steps\n",
        scale, engineWorld.propCount, awake, fallen, a, own, b, plainBullet, a / b,
        apart.length() * 1000, kRounds * kSteps);
}

/// A hash of every body's pose and velocity and the car's wheels after the engine world's steps:
/// a change meant to be pure speed must print the same number before and after.
std::uint64_t stateHash(EngineWorld& w) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
        }
    };
    auto mixVector = [&mix](const btVector3& v) {
        float f[3] = {v.x(), v.y(), v.z()};
        mix(f, sizeof f);
    };
    for (auto& root : w.engine.activeScene().roots()) {
        Vec3 p = root->transform().position();
        Quat q = root->transform().rotation();
        float f[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
        mix(f, sizeof f);
        if (RigidBody* rb = root->getComponent<RigidBody>(); rb && rb->impl()->body) {
            mixVector(rb->impl()->body->getLinearVelocity());
            mixVector(rb->impl()->body->getAngularVelocity());
        }
    }
    btRaycastVehicle& v = *w.carBody->vehicle;
    for (int i = 0; i < v.getNumWheels(); ++i) {
        float f[2] = {v.getWheelInfo(i).m_raycastInfo.m_suspensionLength,
                      v.getWheelInfo(i).m_rotation};
        mix(f, sizeof f);
    }
    return h;
}

} // namespace

int main(int argc, char** argv) {
    // --hash N STEPS: the state hash of the engine world of N times the bodies after STEPS.
    if (argc == 4 && std::string(argv[1]) == "--hash") {
        EngineWorld w(makeLayout(std::atoi(argv[2])));
        for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) {
            w.step();
        }
        std::printf("%016llx\n", static_cast<unsigned long long>(stateHash(w)));
        return 0;
    }
    // --only engine|plain N [STEPS]: step one world of N times the bodies for a while (for a
    // profiler; the plain world's run also drives the engine's for 2000 steps to record them).
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--only") {
        int scale = std::atoi(argv[3]);
        int steps = argc == 5 ? std::atoi(argv[4]) : 20000;
        EngineWorld w(makeLayout(scale));
        if (std::string(argv[2]) == "plain") {
            PlainWorld plain(w);
            std::vector<EngineWorld::Controls> controls = record(w, 2000);
            for (int i = 0; i < steps; ++i) {
                plain.step(controls[static_cast<std::size_t>(i) % controls.size()]);
            }
        } else {
            for (int i = 0; i < steps; ++i) {
                w.step();
            }
        }
        return 0;
    }
    compare(1);
    compare(10);
    compare(100);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
