// The shipped game headless: a "GamePlay" level in play with the autopilot driving its route,
// the main menu and the store page. Measures, in one run:
//  - the physics step through the engine against plain Bullet stepping a copy of the same
//    bodies with the same settings, which replays what the engine handed Bullet each step,
//  - the engine and game work per frame outside the physics step,
//  - heap allocations in steady frames of the level, the main menu and the store,
//  - scene loads ("MainMenu", "GamePlay") and the growth of load time with scene size,
//  - peak resident memory with a level in play (--rss: a fresh process that only does that).
#include "alloc_counter.h"

#include "app/game.h"
#include "app/playtest.h"
#include "level/replay_attempt.h"
#include "menus/main_menu.h"
#include "platform/autopilot.h"
#include "platform/detail/bullet_world.h"
#include "platform/detail/commit_clock.h"
#include "platform/detail/scene_builder.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/vehicle.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kFrame = 0.02f; // one physics step per frame
constexpr int kLevelFrames = 400;

// Bullet allocates through its own hook: counted here, apart from the engine's and the game's.
long g_bulletAllocs = 0;
void* countedBulletAlloc(std::size_t n) {
    ++g_bulletAllocs;
    return CARPARK_COUNT_C_HEAP ? __libc_malloc(n) : std::malloc(n);
}
void countedBulletFree(void* p) {
    allocs::give(p);
}

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

struct Session {
    std::filesystem::path dir;
    Session() {
        std::filesystem::path content = std::filesystem::path(CARPARK_SOURCE_DIR) / "content";
        if (const char* env = std::getenv("CARPARK_CONTENT")) {
            content = env;
        }
        Resources::setContentRoot(content);
        carpark::app::registerAllTypes();
        if (!Scenes::loadBuildList("builds/difficulty.json")) {
            std::fprintf(stderr, "level_bench: no build list under %s\n", content.c_str());
            std::exit(1);
        }
        dir =
            std::filesystem::temp_directory_path() / ("carpark-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        if (!PrefStore::open(dir / "prefs.db")) {
            std::exit(1);
        }
        // The game's own info lines ("ad show" ...) are not what is measured here.
        Log::setSink([](LogLevel level, std::string_view m) {
            if (level == LogLevel::Error) {
                std::fprintf(stderr, "error: %.*s\n", static_cast<int>(m.size()), m.data());
            }
        });
    }
    ~Session() {
        PrefStore::close();
        std::filesystem::remove_all(dir);
    }
};

/// Easy level n loaded and the autopilot on its designed route, as `carpark playtest` drives it.
struct LevelInPlay {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<carpark::app::LevelFlow> flow;
    CarController* car = nullptr;

    explicit LevelInPlay(int level) {
        flow = std::move(carpark::app::levelFlows("difficulty", "easy").front());
        flow->choose(level, 1);
        // A player reaching a level has a wallet (the menu's welcome bonus), so the coins of
        // the level bank into a key the store already holds.
        if (!PrefStore::hasKey(flow->wallet().key())) {
            flow->wallet().set(500);
        }
        engine = carpark::app::makeEngine(7);
        if (!engine->loadSceneNow(flow->levelScene())) {
            std::fprintf(stderr, "level_bench: the level scene did not load\n");
            std::exit(1);
        }
        engine->runFrame(kFrame);
        SceneObject* lvl = flow->attach() ? flow->level() : nullptr;
        SceneObject* carObject = lvl ? flow->car() : nullptr;
        car = carObject ? carObject->getComponent<CarController>() : nullptr;
        if (!lvl || !car || !carpark::app::startAutopilot(*lvl, *carObject)) {
            std::fprintf(stderr, "level_bench: level %d is incomplete\n", level);
            std::exit(1);
        }
    }
    btRaycastVehicle& vehicle() const {
        return *car->object().getComponent<RigidBody>()->impl()->vehicle;
    }
};

/// A Bullet object like o (pose, mass, inertia, damping, flags, activation) on the given shape,
/// in no world yet.
std::unique_ptr<btCollisionObject> copyObject(const btCollisionObject& o, btCollisionShape* shape) {
    if (const btRigidBody* rb = btRigidBody::upcast(&o)) {
        float mass = rb->getInvMass() > 0 ? 1.0f / rb->getInvMass() : 0.0f;
        btVector3 inv = rb->getInvInertiaDiagLocal();
        btVector3 inertia(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0,
                          inv.z() > 0 ? 1 / inv.z() : 0);
        auto b = std::make_unique<btRigidBody>(mass, nullptr, shape, inertia);
        b->setWorldTransform(rb->getWorldTransform());
        b->setInterpolationWorldTransform(rb->getWorldTransform());
        b->setLinearVelocity(rb->getLinearVelocity());
        b->setAngularVelocity(rb->getAngularVelocity());
        b->setDamping(rb->getLinearDamping(), rb->getAngularDamping());
        b->setFlags(rb->getFlags());
        b->setCollisionFlags(rb->getCollisionFlags());
        b->setUserPointer(rb->getUserPointer());
        b->forceActivationState(rb->getActivationState());
        b->setDeactivationTime(rb->getDeactivationTime());
        // Kept by the world's add only while the body opts out of the world's gravity.
        if ((rb->getFlags() & BT_DISABLE_WORLD_GRAVITY) != 0) {
            b->setGravity(rb->getGravity());
        }
        return b;
    }
    auto c = std::make_unique<btCollisionObject>();
    c->setCollisionShape(shape);
    c->setWorldTransform(o.getWorldTransform());
    c->setCollisionFlags(o.getCollisionFlags());
    c->setUserPointer(o.getUserPointer());
    c->forceActivationState(o.getActivationState());
    return c;
}

/// A copy of a Bullet shape for the plain world to own: an object that joins the engine's world
/// after the copy was made may lose its shape before the copy steps. Parts of a compound go
/// into parts. Null for a kind of shape the benchmark does not know.
std::unique_ptr<btCollisionShape> copyShape(const btCollisionShape& s,
                                            std::vector<std::unique_ptr<btCollisionShape>>& parts) {
    std::unique_ptr<btConvexInternalShape> convex;
    switch (s.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
        convex = std::make_unique<btBoxShape>(btVector3(1, 1, 1));
        break;
    case SPHERE_SHAPE_PROXYTYPE:
        convex = std::make_unique<btSphereShape>(1.0f);
        break;
    case CAPSULE_SHAPE_PROXYTYPE: {
        int up = static_cast<const btCapsuleShape&>(s).getUpAxis();
        if (up == 0) {
            convex = std::make_unique<btCapsuleShapeX>(1.0f, 1.0f);
        } else if (up == 2) {
            convex = std::make_unique<btCapsuleShapeZ>(1.0f, 1.0f);
        } else {
            convex = std::make_unique<btCapsuleShape>(1.0f, 1.0f);
        }
        break;
    }
    case COMPOUND_SHAPE_PROXYTYPE: {
        const auto& from = static_cast<const btCompoundShape&>(s);
        if (!(from.getLocalScaling() == btVector3(1, 1, 1))) {
            return nullptr; // a compound scales its children's placements: not copied here
        }
        auto out = std::make_unique<btCompoundShape>(from.getDynamicAabbTree() != nullptr,
                                                     from.getNumChildShapes());
        for (int i = 0; i < from.getNumChildShapes(); ++i) {
            std::unique_ptr<btCollisionShape> child = copyShape(*from.getChildShape(i), parts);
            if (!child) {
                return nullptr;
            }
            out->addChildShape(from.getChildTransform(i), child.get());
            parts.push_back(std::move(child));
        }
        out->setMargin(from.getMargin());
        return out;
    }
    default:
        return nullptr;
    }
    // Scaling first: a box's scaling rescales its dimensions, which are then set as they are.
    const auto& from = static_cast<const btConvexInternalShape&>(s);
    convex->setLocalScaling(from.getLocalScaling());
    convex->setMargin(from.getMargin());
    convex->setImplicitShapeDimensions(from.getImplicitShapeDimensions());
    return convex;
}

/// Names from the scene's root down to o, to find the same object in another run of the level.
std::vector<std::string> pathOf(const SceneObject* o) {
    std::vector<std::string> path;
    for (; o; o = o->parent()) {
        path.insert(path.begin(), o->name());
    }
    return path;
}

SceneObject* findByPath(const std::vector<std::string>& path) {
    if (path.empty()) {
        return nullptr;
    }
    SceneObject* at = nullptr;
    for (const auto& root : Scenes::active().roots()) {
        if (root->name() == path.front()) {
            at = root.get();
            break;
        }
    }
    for (std::size_t i = 1; at && i < path.size(); ++i) {
        SceneObject* next = nullptr;
        for (const auto& child : at->children()) {
            if (child->name() == path[i]) {
                next = child.get();
                break;
            }
        }
        at = next;
    }
    return at;
}

/// An object that joined the engine's world after the plain copy was made, as it was when it
/// joined: its shape (copied), flags, filter and what the world's filter reads of it. The copy
/// adds it on the step it joined.
struct Addition {
    std::shared_ptr<std::vector<std::unique_ptr<btCollisionShape>>> shapes; // root last
    std::unique_ptr<btCollisionObject> model; // in no world
    int group = 0, mask = 0;
    bool hasEntry = false;
    detail::BulletEntry entry; // without the run's pointers
    std::vector<std::string> layerPath;
    int layer = 0;
    long bodyPlace = -1; // the place of the body a trigger follows, or -1
    bool copyable = false;
};

/// A copy of every Bullet object of the engine's world in a bare Bullet world: same shapes,
/// transforms, masses, damping, flags, filter, solver and vehicle settings.
struct PlainWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::unique_ptr<detail::VehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    long touching = 0;

    explicit PlainWorld(const LevelInPlay& from) {
        PhysicsSystem::Impl& src = PhysicsSystem::current()->impl();
        world.setGravity(src.world.getGravity());
        world.setForceUpdateAllAabbs(src.world.getForceUpdateAllAabbs());
        world.getSolverInfo() = src.world.getSolverInfo();
        // The layer matrix is part of the settings: the same filter on the same entries.
        world.getPairCache()->setOverlapFilterCallback(src.filter.get());
        btRaycastVehicle& car = from.vehicle();
        btCollisionObjectArray& all = src.world.getCollisionObjectArray();
        for (int i = 0; i < all.size(); ++i) {
            btCollisionObject* o = all[i];
            btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            std::unique_ptr<btCollisionObject> c = copyObject(*o, o->getCollisionShape());
            filters.push_back({proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask});
            if (btRigidBody* rb = btRigidBody::upcast(c.get())) {
                world.addRigidBody(rb, proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
                if (o == car.getRigidBody()) {
                    chassis = rb;
                }
            } else {
                world.addCollisionObject(c.get(), proxy->m_collisionFilterGroup,
                                         proxy->m_collisionFilterMask);
            }
            objects.push_back(std::move(c));
        }
        raycaster = std::make_unique<detail::VehicleRaycaster>(world, chassis);
        btRaycastVehicle::btVehicleTuning tuning =
            from.car->object().getComponent<RigidBody>()->impl()->tuning;
        vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, raycaster.get());
        vehicle->setCoordinateSystem(car.getRightAxis(), car.getUpAxis(), car.getForwardAxis());
        for (int i = 0; i < car.getNumWheels(); ++i) {
            const btWheelInfo& w = car.getWheelInfo(i);
            btWheelInfo& n = vehicle->addWheel(w.m_chassisConnectionPointCS, w.m_wheelDirectionCS,
                                               w.m_wheelAxleCS, w.m_suspensionRestLength1,
                                               w.m_wheelsRadius, tuning, w.m_bIsFrontWheel);
            n.m_suspensionStiffness = w.m_suspensionStiffness;
            n.m_wheelsDampingCompression = w.m_wheelsDampingCompression;
            n.m_wheelsDampingRelaxation = w.m_wheelsDampingRelaxation;
            n.m_frictionSlip = w.m_frictionSlip;
            n.m_maxSuspensionForce = w.m_maxSuspensionForce;
            n.m_maxSuspensionTravelCm = w.m_maxSuspensionTravelCm;
            n.m_rollInfluence = w.m_rollInfluence;
        }
        world.addAction(vehicle.get());
    }

    struct WheelInput {
        float engine, brake, steer;
    };
    /// An object of the copy (by its place in the world when the copy was made) that the engine
    /// moved before a step, or took out of its world (a coin collected, a gate destroyed).
    struct Change {
        enum Kind { Move, Remove, Restore, Add } kind;
        std::size_t object;
        btTransform pose, interpolation;
    };
    struct Filter {
        int group, mask;
    };
    std::vector<Filter> filters; // each object's, as it was added
    /// What the engine handed Bullet for one step.
    struct StepInput {
        std::vector<WheelInput> wheels;
        btVector3 force, torque; // on the chassis: the car controller's air drag
        std::vector<Change> changes;
    };
    btRigidBody* chassis = nullptr;
    std::vector<std::unique_ptr<detail::BulletEntry>> entries; // of the objects added later
    long missing = 0; // objects added later that could not be copied: left out

    /// Makes, outside the timed steps, the objects that join the engine's world later (in the
    /// order they join, so their places follow the first ones'); each step then adds its own.
    /// Their filter entries point at this run's objects of the same names.
    void prepare(const std::vector<Addition>& additions) {
        for (const Addition& a : additions) {
            SceneObject* layerObject = a.hasEntry ? findByPath(a.layerPath) : nullptr;
            bool found = !a.hasEntry || (layerObject && layerObject->layer() == a.layer);
            if (!a.copyable || !found) {
                ++missing;
                objects.push_back(nullptr);
                filters.push_back({a.group, a.mask});
                continue;
            }
            std::unique_ptr<btCollisionObject> c = copyObject(*a.model, a.model->getCollisionShape());
            if (a.hasEntry) {
                auto& e = entries.emplace_back(std::make_unique<detail::BulletEntry>(a.entry));
                e->layerObject = layerObject;
                if (a.bodyPlace >= 0 && objects[static_cast<std::size_t>(a.bodyPlace)]) {
                    e->body = entryOf(objects[static_cast<std::size_t>(a.bodyPlace)].get())->body;
                }
                c->setUserPointer(e.get());
            }
            objects.push_back(std::move(c));
            filters.push_back({a.group, a.mask});
        }
    }
    /// The places of the world's objects in its order (Bullet's order is the order it works in).
    std::vector<std::size_t> order() const {
        std::unordered_map<const btCollisionObject*, std::size_t> place;
        for (std::size_t p = 0; p < objects.size(); ++p) {
            place[objects[p].get()] = p;
        }
        std::vector<std::size_t> out;
        const btCollisionObjectArray& all = world.getCollisionObjectArray();
        for (int i = 0; i < all.size(); ++i) {
            out.push_back(place[all[i]]);
        }
        return out;
    }
    static detail::BulletEntry* entryOf(const btCollisionObject* o) {
        return static_cast<detail::BulletEntry*>(o->getUserPointer());
    }

    void step(const StepInput& in) {
        for (const Change& c : in.changes) {
            btCollisionObject* o = objects[c.object].get();
            if (!o) {
                continue; // could not be copied (counted in missing)
            }
            if (c.kind == Change::Remove) {
                if (btRigidBody* rb = btRigidBody::upcast(o)) {
                    world.removeRigidBody(rb);
                } else {
                    world.removeCollisionObject(o);
                }
                continue;
            }
            if (c.kind == Change::Restore || c.kind == Change::Add) {
                const Filter& f = filters[c.object];
                if (btRigidBody* rb = btRigidBody::upcast(o)) {
                    world.addRigidBody(rb, f.group, f.mask);
                } else {
                    world.addCollisionObject(o, f.group, f.mask);
                }
            }
            o->setWorldTransform(c.pose);
            o->setInterpolationWorldTransform(c.interpolation);
            world.updateSingleAabb(o);
        }
        for (int i = 0; i < vehicle->getNumWheels() && i < static_cast<int>(in.wheels.size());
             ++i) {
            const WheelInput& w = in.wheels[static_cast<std::size_t>(i)];
            vehicle->applyEngineForce(w.engine, i);
            vehicle->setBrake(w.brake, i);
            vehicle->setSteeringValue(w.steer, i);
        }
        chassis->applyCentralForce(in.force);
        chassis->applyTorque(in.torque);
        world.stepSimulation(kFrame, 0, kFrame);
        // What a game needs of the step at least: the touching pairs.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            touching += dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0;
        }
    }
};

struct LevelFigures {
    double frameUs = 0, physicsUs = 0, plainUs = 0;
    double plainBackToBackUs = 0; // the copy's steps one after the other
    double bulletUs = 0;   // of physicsUs, inside Bullet's own stepSimulation
    double callbackUs = 0; // of physicsUs, in the game's trigger and collision callbacks
    double layerUs = 0;    // physicsUs without the callbacks: Bullet and the engine's layer
    double logicUs = 0;    // the rest of the frame, without the preference commits
    double commitUs = 0;   // durable preference commits, per frame
    long commits = 0;      // how many there were over the frames of that round
    double logic60Us = 0;  // game logic per frame at 60 frames a second (5 steps in 6 frames)
    double allocsPerFrame = 0;
    long allocatingFrames = 0; // frames that allocated at all
    long maxPerFrame = 0;      // the most allocations of one frame, over every timed round
    long total = 0;            // allocations over the frames of the last round
    long bulletAllocs = 0;     // Bullet's own (btAlignedAlloc) over the frames of the last round
    double carsApartMm = 0;    // the engine's car and the plain copy's after the same steps
    long addedObjects = 0;     // objects that came into the engine's world after the copy was made
    long missingObjects = 0;   // of those, the ones the copy could not add (left out of it)
    bool sameOrder = false;    // the copy's objects in the engine world's order after the steps
};

/// Records, right before each Bullet step of the engine, what the plain copy must replay to step
/// the same world: the car's wheel inputs and chassis force, and every object the engine moved,
/// took out, put back or added since the copy was made. The game runs the same way each time
/// (seeded), so the copy of another run's world replays it.
struct StepRecorder {
    static inline StepRecorder* current = nullptr;
    btRaycastVehicle* vehicle = nullptr;
    // Places: the objects of the world when the copy is made, in its order, then those that
    // joined later, in the order they joined.
    std::unordered_map<const btCollisionObject*, std::size_t> places;
    std::vector<btTransform> last; // by place
    std::vector<bool> gone;
    std::vector<PlainWorld::StepInput> steps;
    std::vector<Addition> added; // by place, after the first ones
    std::vector<std::size_t> order; // the places in the engine world's order at the last step

    explicit StepRecorder(const LevelInPlay& play) : vehicle(&play.vehicle()) {
        btCollisionObjectArray& all =
            PhysicsSystem::current()->impl().world.getCollisionObjectArray();
        for (int i = 0; i < all.size(); ++i) {
            places[all[i]] = static_cast<std::size_t>(i);
            last.push_back(all[i]->getWorldTransform());
        }
        gone.assign(last.size(), false);
    }
    static void before(PhysicsSystem::Impl& impl) { current->record(impl); }
    Addition addition(const btCollisionObject& o) const {
        Addition a;
        a.shapes = std::make_shared<std::vector<std::unique_ptr<btCollisionShape>>>();
        std::unique_ptr<btCollisionShape> shape = copyShape(*o.getCollisionShape(), *a.shapes);
        if (shape) {
            // The copy must take the same room as the original where it stands.
            btVector3 lo, hi, copyLo, copyHi;
            o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
            shape->getAabb(o.getWorldTransform(), copyLo, copyHi);
            a.copyable = lo == copyLo && hi == copyHi;
            a.model = copyObject(o, shape.get());
            a.shapes->push_back(std::move(shape));
        }
        const btBroadphaseProxy* proxy = o.getBroadphaseHandle();
        a.group = proxy->m_collisionFilterGroup;
        a.mask = proxy->m_collisionFilterMask;
        if (const auto* e = static_cast<const detail::BulletEntry*>(o.getUserPointer())) {
            a.hasEntry = true;
            a.entry.trigger = e->trigger;
            a.entry.dynamic = e->dynamic;
            a.layerPath = pathOf(e->layerObject);
            a.layer = e->layerObject ? e->layerObject->layer() : 0;
            if (e->body) {
                auto it = places.find(e->body->impl()->body.get());
                a.bodyPlace = it != places.end() ? static_cast<long>(it->second) : -1;
                a.copyable = a.copyable && a.bodyPlace >= 0;
            }
            a.copyable = a.copyable && e->layerObject;
        }
        return a;
    }
    void record(PhysicsSystem::Impl& impl) {
        PlainWorld::StepInput& in = steps.emplace_back();
        for (int w = 0; w < vehicle->getNumWheels(); ++w) {
            const btWheelInfo& wi = vehicle->getWheelInfo(w);
            in.wheels.push_back({wi.m_engineForce, wi.m_brake, wi.m_steering});
        }
        in.force = vehicle->getRigidBody()->getTotalForce();
        in.torque = vehicle->getRigidBody()->getTotalTorque();
        std::vector<bool> seen(last.size(), false);
        btCollisionObjectArray& all = impl.world.getCollisionObjectArray();
        for (int i = 0; i < all.size(); ++i) {
            if (auto it = places.find(all[i]); it != places.end()) {
                seen[it->second] = true;
            }
        }
        // Removals first, as the game takes a passed gate out before it puts the next one in:
        // Bullet fills a removed object's place with its last one, so the copy's objects then
        // stay in the engine's order (the order Bullet works through them in).
        for (std::size_t p = 0; p < seen.size(); ++p) {
            if (!seen[p] && !gone[p]) {
                gone[p] = true;
                in.changes.push_back({PlainWorld::Change::Remove, p, btTransform::getIdentity(),
                                      btTransform::getIdentity()});
            }
        }
        for (int i = 0; i < all.size(); ++i) {
            auto it = places.find(all[i]);
            if (it == places.end()) {
                std::size_t p = last.size();
                places[all[i]] = p;
                last.push_back(all[i]->getWorldTransform());
                gone.push_back(false);
                seen.push_back(true);
                added.push_back(addition(*all[i]));
                in.changes.push_back({PlainWorld::Change::Add, p, last[p],
                                      all[i]->getInterpolationWorldTransform()});
                continue;
            }
            std::size_t p = it->second;
            seen[p] = true;
            btRigidBody* rb = btRigidBody::upcast(all[i]);
            bool moving = rb && !rb->isStaticOrKinematicObject();
            bool back = gone[p];
            gone[p] = false;
            if (back || (!moving && !(all[i]->getWorldTransform() == last[p]))) {
                // A body that comes back is put where the engine has it; one in the world moves
                // itself.
                last[p] = all[i]->getWorldTransform();
                in.changes.push_back({back ? PlainWorld::Change::Restore : PlainWorld::Change::Move,
                                      p, last[p], all[i]->getInterpolationWorldTransform()});
            }
        }
        order.clear();
        for (int i = 0; i < all.size(); ++i) {
            order.push_back(places[all[i]]);
        }
    }
};

/// Frames of easy level n with the autopilot. A first run records what the copy replays; the
/// copy is made at the same frame of each later run, from that run's world.
LevelFigures measureLevel(int level, int frames) {
    LevelFigures f;
    std::vector<PlainWorld::StepInput> inputs;
    std::vector<Addition> additions;
    std::vector<std::size_t> engineOrder;
    {
        LevelInPlay play(level);
        play.engine->runFrames(25, kFrame); // the start: tutorial hand, first sounds, settling
        StepRecorder recorder(play);
        StepRecorder::current = &recorder;
        detail::g_beforeBulletStep = StepRecorder::before;
        play.engine->runFrames(frames, kFrame);
        detail::g_beforeBulletStep = nullptr;
        StepRecorder::current = nullptr;
        inputs = std::move(recorder.steps);
        additions = std::move(recorder.added);
        engineOrder = std::move(recorder.order);
        f.addedObjects = static_cast<long>(additions.size());
    }
    double bestFrame = 1e30, bestPhysics = 1e30, bestPlain = 1e30, bestBullet = 1e30,
           bestLayer = 1e30, bestBackToBack = 1e30;
    double callbacks = 0;
    double bestLogic = 1e30, commitSeconds = 0;
    long commits = 0;
    for (int round = 0; round < 3; ++round) {
        LevelInPlay play(level);
        play.engine->runFrames(25, kFrame);
        {
            // The copy's steps one after the other: each finds its world in the caches.
            PlainWorld plain(play);
            plain.prepare(additions);
            auto t1 = Clock::now();
            for (const PlainWorld::StepInput& in : inputs) {
                plain.step(in);
            }
            bestBackToBack =
                std::min(bestBackToBack, since(t1) / static_cast<double>(inputs.size()) * 1e6);
        }
        detail::StepClock clock;
        detail::g_stepClock = &clock;
        detail::CommitClock commitClock;
        detail::g_commitClock = &commitClock;
        long allocsBefore = allocs::count();
        long bulletBefore = g_bulletAllocs;
        long allocatingFrames = 0;
        auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            long before = allocs::count();
            play.engine->runFrame(kFrame);
            long made = allocs::count() - before;
            allocatingFrames += made != 0 ? 1 : 0;
            f.maxPerFrame = std::max(f.maxPerFrame, made);
        }
        double frameSeconds = since(t0);
        long allocations = allocs::count() - allocsBefore;
        f.total = allocations;
        f.bulletAllocs = g_bulletAllocs - bulletBefore;
        detail::g_stepClock = nullptr;
        detail::g_commitClock = nullptr;
        bestFrame = std::min(bestFrame, frameSeconds / frames * 1e6);
        // The commits wait on the disk; the logic beside them is taken from the same round.
        double logic = (frameSeconds - clock.seconds - commitClock.seconds) / frames * 1e6;
        if (logic < bestLogic) {
            bestLogic = logic;
            commitSeconds = commitClock.seconds;
            commits = commitClock.commits;
        }
        f.allocsPerFrame = static_cast<double>(allocations) / frames;
        f.allocatingFrames = allocatingFrames;
    }
    // The physics step against the copy, taking turns: one step of the copy before each of the
    // engine's frames, so both worlds step after a frame of other work, as a game's physics
    // does (stepped back to back, the copy's world stays in the caches and the engine's does
    // not). The copy steps first, so it never meets a shape the engine let go of in that frame.
    for (int round = 0; round < 3; ++round) {
        LevelInPlay play(level);
        play.engine->runFrames(25, kFrame);
        PlainWorld plain(play);
        plain.prepare(additions);
        f.missingObjects = std::max(f.missingObjects, plain.missing);
        detail::StepClock clock;
        double plainSeconds = 0;
        for (int i = 0; i < frames; ++i) {
            auto t1 = Clock::now();
            plain.step(inputs[static_cast<std::size_t>(i)]);
            plainSeconds += since(t1);
            detail::g_stepClock = &clock;
            play.engine->runFrame(kFrame);
            detail::g_stepClock = nullptr;
        }
        bestPlain = std::min(bestPlain, plainSeconds / frames * 1e6);
        f.carsApartMm = std::max(f.carsApartMm,
                                 (play.vehicle().getRigidBody()->getWorldTransform().getOrigin() -
                                  plain.chassis->getWorldTransform().getOrigin())
                                         .length() *
                                     1e3);
        f.sameOrder = plain.order() == engineOrder;
        // The step's parts come from one round, the one whose engine layer was quickest: the
        // callbacks' durable writes wait on the disk and vary far more than the rest.
        double perStep = 1e6 / static_cast<double>(std::max(clock.steps, 1L));
        double layer = (clock.seconds - clock.callbackSeconds) * perStep;
        if (layer < bestLayer) {
            bestLayer = layer;
            bestPhysics = clock.seconds * perStep;
            bestBullet = clock.bulletSeconds * perStep;
            callbacks = clock.callbackSeconds * perStep;
        }
    }
    f.frameUs = bestFrame;
    f.physicsUs = bestPhysics;
    f.plainUs = bestPlain;
    f.plainBackToBackUs = bestBackToBack;
    f.bulletUs = bestBullet;
    f.layerUs = bestLayer;
    f.callbackUs = callbacks;
    f.logicUs = bestLogic;
    // The same level at the display's rate: a frame's own work (HUD, cameras, controls) comes
    // every frame, a step's only in five frames of six.
    f.logic60Us = 1e30;
    for (int round = 0; round < 3; ++round) {
        LevelInPlay play(level);
        play.engine->runFrames(25, kFrame);
        constexpr int kFrames60 = 480;
        detail::StepClock clock;
        detail::CommitClock commitClock;
        detail::g_stepClock = &clock;
        detail::g_commitClock = &commitClock;
        auto t0 = Clock::now();
        play.engine->runFrames(kFrames60, 1.0f / 60.0f);
        double seconds = since(t0);
        detail::g_stepClock = nullptr;
        detail::g_commitClock = nullptr;
        f.logic60Us = std::min(f.logic60Us,
                               (seconds - clock.seconds - commitClock.seconds) / kFrames60 * 1e6);
    }
    f.commitUs = commitSeconds / frames * 1e6;
    f.commits = commits;
    return f;
}

/// Allocations per frame over a steady stretch of the main menu, then of its store page.
void measureMenus() {
    auto engine = carpark::app::makeEngine(7);
    auto t0 = Clock::now();
    engine->loadSceneNow(Scenes::indexOf("MainMenu"));
    double loadMs = since(t0) * 1e3;
    engine->runFrames(60, 1.0f / 60.0f);
    auto steady = [&](const char* what) {
        constexpr int kFrames = 300;
        long before = allocs::count();
        auto t = Clock::now();
        engine->runFrames(kFrames, 1.0f / 60.0f);
        double us = since(t) / kFrames * 1e6;
        std::printf("%-34s %8.1f us/frame  %6.2f allocations/frame\n", what, us,
                    static_cast<double>(allocs::count() - before) / kFrames);
    };
    std::printf("%-34s %8.2f ms\n", "load MainMenu (request to active)", loadMs);
    steady("main menu, steady");
    carpark::MainMenu* menu = nullptr;
    for (auto& root : Scenes::active().roots()) {
        menu = menu ? menu : root->getComponentInChildren<carpark::MainMenu>(true);
    }
    if (menu) {
        menu->Play(); // the car page with the store
        engine->runFrames(60, 1.0f / 60.0f);
        steady("store page, steady");
    } else {
        std::printf("store page: no MainMenu in the scene\n");
    }
}

/// A scene of copies x (60 static obstacles, 20 triggers, 30 props under a level root).
std::string syntheticScene(int copies) {
    std::string s = R"({"objects": [)";
    bool first = true;
    auto add = [&](const std::string& name, float x, float z, const char* comps) {
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      R"(%s{"name": "%s", "position": [%.1f, 0.5, %.1f], "components": [%s]})",
                      first ? "" : ",", name.c_str(), x, z, comps);
        s += buf;
        first = false;
    };
    for (int c = 0; c < copies; ++c) {
        float ox = static_cast<float>(c % 10) * 100.0f, oz = static_cast<float>(c / 10) * 100.0f;
        for (int i = 0; i < 60; ++i) {
            add("Obstacle", ox + static_cast<float>(i % 10) * 9,
                oz + static_cast<float>(i / 10) * 9,
                R"({"type": "BoxCollider", "size": [1.5, 1, 1.5]})");
        }
        for (int i = 0; i < 20; ++i) {
            add("Zone", ox + static_cast<float>(i % 10) * 9 + 4,
                oz + static_cast<float>(i / 10) * 9,
                R"({"type": "BoxCollider", "isTrigger": true, "size": [4, 2, 1]})");
        }
        for (int i = 0; i < 30; ++i) {
            add("Prop", ox + static_cast<float>(i % 10) * 9,
                oz + static_cast<float>(i / 10) * 9 + 3,
                R"({"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}, {"type": "RigidBody", "mass": 20})");
        }
    }
    return s + "]}";
}

void measureLoads() {
    auto engine = carpark::app::makeEngine(7);
    for (const char* name : {"MainMenu", "GamePlay"}) {
        // First: the file is read, parsed and prefab-expanded; again: built from the kept parse.
        double first = 1e30, again = 1e30;
        for (int i = 0; i < 5; ++i) {
            SceneBuilder::forgetParsedScenes();
            auto t0 = Clock::now();
            engine->loadSceneNow(Scenes::indexOf(name));
            first = std::min(first, since(t0) * 1e3);
            auto t1 = Clock::now();
            engine->loadSceneNow(Scenes::indexOf(name));
            again = std::min(again, since(t1) * 1e3);
        }
        std::printf(
            "load %-29s %8.2f ms first, %.2f ms again (request to active scene, best of 5)\n", name,
            first, again);
    }
    // The sizes take turns round after round, so that the machine's load drifts over all of
    // them alike; each timed load follows an untimed one of the same size, so the scene it tears
    // down is as large as itself.
    const int sizes[3] = {1, 10, 100};
    std::string texts[3];
    double best[3] = {1e30, 1e30, 1e30}, bestSwap[3] = {1e30, 1e30, 1e30};
    for (int i = 0; i < 3; ++i) {
        texts[i] = syntheticScene(sizes[i]);
    }
    auto build = [](const std::string& text) {
        SceneBuilder builder("Synthetic", -1);
        if (!builder.parseText(text, "synthetic.json") ||
            !builder.buildSome(static_cast<std::size_t>(-1)) || !builder.isBuilt()) {
            std::fprintf(stderr, "level_bench: the synthetic scene does not build: %s\n",
                         builder.errors().empty() ? "?" : builder.errors().front().c_str());
            std::exit(1);
        }
        return builder.takeScene();
    };
    for (int round = 0; round < 7; ++round) {
        for (int i = 0; i < 3; ++i) {
            engine->activateScene(build(texts[i]));
            auto t0 = Clock::now();
            auto scene = build(texts[i]);
            auto t1 = Clock::now();
            engine->activateScene(std::move(scene));
            best[i] = std::min(best[i], since(t0) * 1e3);
            bestSwap[i] = std::min(bestSwap[i], since(t1) * 1e3);
        }
    }
    for (int i = 0; i < 3; ++i) {
        std::printf("load %3dx level objects (%5d)      %8.2f ms  (%.1fx the 1x load); of which "
                    "teardown and "
                    "activation %.2f ms (%.1fx)\n",
                    sizes[i], sizes[i] * 110, best[i], best[i] / best[0], bestSwap[i],
                    bestSwap[i] / bestSwap[0]);
    }
}

/// Peak resident memory of a process that only plays a level (nothing else loaded before).
int rssOnly() {
    Session session;
    LevelInPlay play(1);
    play.engine->runFrames(500, kFrame);
    std::printf("peak resident memory, headless, level in play: %.1f MiB\n", peakMiB());
    return 0;
}

/// Easy level n played for the first time in this process: allocations in the frames after its
/// scene's first, when its coins, gates and sounds are met for the first time. With trace set,
/// every one of them passes allocs::traced, for a debugger:
/// gdb -batch -ex 'break allocs::traced' -ex run -ex bt --args level_bench --trace-allocs 1
int firstPlay(int level, bool trace) {
    Session session;
    LevelInPlay play(level);
    long before = allocs::count(), bulletBefore = g_bulletAllocs, storeBefore = allocs::storeCount();
    long worst = 0, allocating = 0, inCommitFrames = 0, harness = 0;
    detail::CommitClock commits;
    detail::g_commitClock = &commits;
    allocs::g_trace = trace;
    for (int i = 0; i < kLevelFrames; ++i) {
        long frameBefore = allocs::count(), commitsBefore = commits.commits;
        play.engine->runFrame(kFrame);
        long made = allocs::count() - frameBefore;
        worst = std::max(worst, made);
        allocating += made ? 1 : 0;
        if (i == 0) {
            harness = made; // the autopilot's own start: a player's game has no autopilot
        } else if (commits.commits != commitsBefore) {
            inCommitFrames += made;
        }
    }
    allocs::g_trace = false;
    detail::g_commitClock = nullptr;
    long total = allocs::count() - before;
    std::printf(
        "easy %d, first play: %ld allocations in the %d frames after the scene's first (in %ld "
        "frames, "
        "at most %ld in one): %ld in the frame the autopilot starts, %ld in frames with a durable "
        "preference commit, %ld in other frames; Bullet's own: %ld; the preference store's own "
        "threads, beside the frames: %ld\n",
        level, total, kLevelFrames, allocating, worst, harness, inCommitFrames,
        total - harness - inCommitFrames, g_bulletAllocs - bulletBefore,
        allocs::storeCount() - storeBefore);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    btAlignedAllocSetCustom(countedBulletAlloc, countedBulletFree);
    if (argc > 1 && std::strcmp(argv[1], "--rss") == 0) {
        return rssOnly();
    }
    if (argc > 2 && std::strcmp(argv[1], "--trace-allocs") == 0) {
        return firstPlay(std::atoi(argv[2]), true);
    }
    if (argc > 2 && std::strcmp(argv[1], "--first-play") == 0) {
        return firstPlay(std::atoi(argv[2]), false);
    }
    Session session;
    if (argc > 1 && std::strcmp(argv[1], "--loads") == 0) { // only the loads, for a profiler
        measureLoads();
        return 0;
    }
    std::vector<int> levels = {1, 5, 9};
    bool levelsOnly = argc > 2 && std::strcmp(argv[1], "--level") == 0; // one level, for a profiler
    if (levelsOnly) {
        levels = {std::atoi(argv[2])};
    }
    if (argc > 2 && std::strcmp(argv[1], "--ghost") == 0) {
        // Parked once first: the measured play then has its best attempt's ghost beside it.
        levels = {std::atoi(argv[2])};
        levelsOnly = true;
        LevelInPlay first(levels.front());
        for (int i = 0; i < 20000 && first.flow->state() != carpark::app::LevelState::Parked; ++i) {
            first.engine->runFrame(kFrame);
        }
        if (!std::filesystem::exists(carpark::replay::bestFile({"easy", levels.front(), 0}))) {
            std::fprintf(stderr, "level_bench: easy %d kept no best attempt\n", levels.front());
            return 1;
        }
        std::printf("-- with the ghost of the best attempt\n");
    }
    std::printf("-- a GamePlay level in play, the autopilot driving (1 frame = 1 physics step)\n");
    for (int level : levels) {
        LevelFigures f = measureLevel(level, kLevelFrames);
        std::printf("easy %d: physics step %.1f us = engine layer with Bullet %.1f us (Bullet's "
                    "own step %.1f us) "
                    "+ game trigger/collision callbacks %.1f us\n"
                    "        plain Bullet %.1f us: overhead %.2fx without the game's callbacks, "
                    "%.2fx with them (each world stepping between the engine's frames; the copy's "
                    "steps back to back: %.1f us); "
                    "cars %.3f mm apart at the end (%ld objects came in later, %ld missing from the "
                    "copy; objects in the same order: %s)\n"
                    "        outside physics: game logic %.1f us/step + preference commits %.1f "
                    "us/step (%ld commits, "
                    "%.0f us each); whole frame %.1f us\n"
                    "        at 60 frames a second: game logic %.1f us/frame\n"
                    "        %.3f allocations/frame, in %ld of %d frames; "
                    "%ld over %d frames, at most %ld in one frame; Bullet's own: %ld\n",
                    level, f.physicsUs, f.layerUs, f.bulletUs, f.callbackUs, f.plainUs,
                    f.layerUs / f.plainUs, f.physicsUs / f.plainUs, f.plainBackToBackUs,
                    f.carsApartMm, f.addedObjects, f.missingObjects, f.sameOrder ? "yes" : "no",
                    f.logicUs, f.commitUs, f.commits,
                    f.commits ? f.commitUs * kLevelFrames / static_cast<double>(f.commits) : 0.0,
                    f.frameUs, f.logic60Us, f.allocsPerFrame, f.allocatingFrames, kLevelFrames,
                    f.total, kLevelFrames, f.maxPerFrame, f.bulletAllocs);
    }
    if (levelsOnly) {
        return 0;
    }
    std::printf("-- menus\n");
    measureMenus();
    std::printf("-- scene loads\n");
    measureLoads();
    return 0;
}
