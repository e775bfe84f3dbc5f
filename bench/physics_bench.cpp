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
#include <cstdio>
#include <memory>
#include <vector>

using namespace platform;

namespace {

struct Layout {
    struct Box {
        Vec3 at, size;
    };
    std::vector<Box> obstacles, triggers, props;
};

Layout makeLayout(int scale) {
    Layout l;
    auto grid = [](int i, float spacing, float offset) {
        return Vec3{offset + spacing * static_cast<float>(i % 10), 0, offset + spacing * static_cast<float>(i / 10)};
    };
    for (int i = 0; i < 60 * scale; ++i) {
        Vec3 p = grid(i, 9, -45);
        l.obstacles.push_back({{p.x, 0.5f, p.z}, {1.5f, 1, 1.5f}});
    }
    for (int i = 0; i < 20 * scale; ++i) {
        Vec3 p = grid(i, 9, -40);
        l.triggers.push_back({{p.x, 1, p.z}, {4, 2, 1}});
    }
    for (int i = 0; i < 30 * scale; ++i) {
        Vec3 p = grid(i, 9, -41);
        l.props.push_back({{p.x, 0.25f, p.z + 3}, {0.5f, 0.5f, 0.5f}});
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

    explicit EngineWorld(const Layout& l) {
        physics = &engine.addSystem<PhysicsSystem>();
        engine.newScene("Bench");
        SceneObject& g = SceneObject::create("Ground");
        g.transform().setPosition({0, -0.5f, 0});
        g.addComponent<BoxCollider>().size = {400, 1, 400};
        auto add = [&](const char* name, const Layout::Box& b, bool trigger, bool body) {
            SceneObject& o = SceneObject::create(name);
            o.transform().setPosition(b.at);
            auto& c = o.addComponent<BoxCollider>();
            c.size = b.size;
            c.isTrigger = trigger;
            colliders.push_back(&c);
            if (body) {
                o.addComponent<RigidBody>().mass = 20;
            }
        };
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
        engine.runFrames(50, 0.02f); // settle
    }
    void step() {
        car->setInput(circling());
        car->onStep();
        physics->physicsStep(0.02f);
    }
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
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    long touching = 0;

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
                                         btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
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
        chassis->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(chassis.get());
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        btRaycastVehicle& v = *rb.impl()->vehicle;
        vehicle = std::make_unique<btRaycastVehicle>(rb.impl()->tuning, chassis.get(), raycaster.get());
        vehicle->setCoordinateSystem(0, 1, 2);
        for (int i = 0; i < v.getNumWheels(); ++i) {
            const btWheelInfo& w = v.getWheelInfo(i);
            btWheelInfo& n = vehicle->addWheel(w.m_chassisConnectionPointCS, w.m_wheelDirectionCS,
                                               w.m_wheelAxleCS, w.m_suspensionRestLength1,
                                               w.m_wheelsRadius, rb.impl()->tuning, w.m_bIsFrontWheel);
            n.m_rollInfluence = w.m_rollInfluence;
        }
        world.addAction(vehicle.get());
        for (int i = 0; i < 50; ++i) {
            step();
        }
    }
    void step() {
        for (int i = 0; i < 4; ++i) {
            vehicle->applyEngineForce(1200, i);
        }
        vehicle->setSteeringValue(0.15f, 0);
        vehicle->setSteeringValue(0.15f, 1);
        world.stepSimulation(0.02f, 0, 0.02f);
        // What a game needs of the step at least: the touching pairs.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            touching += dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0;
        }
    }
};

void BM_EngineLayerStep(benchmark::State& state) {
    EngineWorld w(makeLayout(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        w.step();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineLayerStep)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_PlainBulletStep(benchmark::State& state) {
    // The engine world stays alive: the plain car shares its chassis shape.
    EngineWorld w(makeLayout(static_cast<int>(state.range(0))));
    PlainWorld plain(w);
    for (auto _ : state) {
        plain.step();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBulletStep)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

/// Both worlds side by side in one run; microseconds per step, best of several rounds.
void compare(int scale) {
    EngineWorld engineWorld(makeLayout(scale));
    PlainWorld plain(engineWorld);
    auto time = [](auto&& step) {
        double best = 1e30;
        for (int round = 0; round < 5; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < 200; ++i) {
                step();
            }
            double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 200;
            best = std::min(best, us);
        }
        return best;
    };
    detail::StepClock clock;
    detail::g_stepClock = &clock;
    double a = time([&] { engineWorld.step(); });
    detail::g_stepClock = nullptr;
    double b = time([&] { plain.step(); });
    // The share of the engine's step spent inside Bullet's own stepSimulation.
    double bulletShare = clock.seconds > 0 ? clock.bulletSeconds / clock.seconds : 0;
    std::printf("physics step, %dx level: engine layer %.1f us (Bullet's own step in it %.1f us), "
                "plain Bullet %.1f us, overhead %.2fx\n",
                scale, a, a * bulletShare, b, a / b);
}

} // namespace

int main(int argc, char** argv) {
    compare(1);
    compare(10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
