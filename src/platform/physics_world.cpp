// The world: building Bullet's objects from the live colliders and bodies, moving them in from
// their transforms before a step and writing the bodies back after it, and the world's queries.
#include "platform/physics.h"

#include "platform/detail/physics_internal.h"
#include "platform/log.h"
#include "platform/scene.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <string>
#include <typeinfo>
#include <utility>

namespace platform {
namespace {

PhysicsSystem* g_physics = nullptr;

bool sameTransform(Vec3 p, Quat q, Vec3 lp, Quat lq) {
    return p == lp && q == lq;
}

/// Whether two collision objects may touch at all: not parts of one body, layers that collide,
/// at least one body among them, and something that moves or a trigger.
bool entriesInteract(const detail::BulletEntry& a, const detail::BulletEntry& b,
                     const std::uint32_t* matrix) {
    if (a.body && a.body == b.body) {
        return false;
    }
    if (!a.body && !b.body) {
        return false;
    }
    if (!a.dynamic && !b.dynamic && !a.trigger && !b.trigger) {
        return false;
    }
    int la = a.layerObject ? a.layerObject->layer() : 0;
    int lb = b.layerObject ? b.layerObject->layer() : 0;
    if (la < 0 || la > 31 || lb < 0 || lb > 31) {
        return true;
    }
    return (matrix[la] >> lb) & 1u;
}

class LayerFilter : public btOverlapFilterCallback {
  public:
    explicit LayerFilter(const std::uint32_t* matrix) : m_matrix(matrix) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* a = entryOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        auto* b = entryOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) {
            return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
                   (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
        }
        return entriesInteract(*a, *b, m_matrix);
    }

  private:
    const std::uint32_t* m_matrix;
};

/// Nearest hit that is not a trigger, not excluded, and on a layer in the mask.
struct SolidRayCallback : btCollisionWorld::ClosestRayResultCallback {
    SolidRayCallback(const btVector3& from, const btVector3& to, unsigned mask,
                     const RigidBody* exclude, int layer, const std::uint32_t* matrix)
        : ClosestRayResultCallback(from, to), m_mask(mask), m_exclude(exclude), m_layer(layer),
          m_matrix(matrix) {
        // The default sub-simplex cast drifts by decimetres on large boxes such as a ground.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        if (m_passUpFrom <= 1) {
            btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                        : r.m_collisionObject->getWorldTransform().getBasis() *
                                              r.m_hitNormalLocal;
            if (n.length2() > 0 && n.normalized().y() >= m_passUpFrom) {
                return m_closestHitFraction; // passed through: the ray keeps its length
            }
        }
        // For a compound the part hit is its child index.
        m_childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) {
            return false;
        }
        const detail::BulletEntry* e = entryOf(o);
        if (!e) {
            return true;
        }
        if (m_exclude && e->body == m_exclude) {
            return false;
        }
        int l = e->layerObject ? e->layerObject->layer() : 0;
        if (l < 0 || l > 31) {
            return true;
        }
        if (!((m_mask >> l) & 1u)) {
            return false;
        }
        return m_layer < 0 || ((m_matrix[m_layer] >> l) & 1u);
    }
    int m_childIndex = -1;
    btScalar m_passUpFrom = 2; // faces whose normal's y is at least this are passed; 2: none
    unsigned m_mask;
    const RigidBody* m_exclude;
    int m_layer;
    const std::uint32_t* m_matrix;
};

void transformChanged(Transform& t, std::uint64_t previousVersion);

// Bullet's vehicles share one fixed body, made (and its exit hook registered, an allocation)
// at the first wheel contact: made with the world instead, not in the middle of play.
struct FixedBodyReady : btActionInterface {
    static void make() { getFixedBody(); }
};

} // namespace

PhysicsSystem::Impl* runningPhysics() {
    return g_physics ? &g_physics->impl() : nullptr;
}

// ---- the world ---------------------------------------------------------------------------

PhysicsSystem::Impl::Impl() {
    for (auto& row : layerMatrix) {
        row = 0xffffffffu;
    }
    filter = std::make_unique<LayerFilter>(layerMatrix);
    world.getPairCache()->setOverlapFilterCallback(filter.get());
    world.setGravity(btVector3(0, -9.81f, 0));
    // Static objects keep their bounds; only moving ones are refreshed each step.
    world.setForceUpdateAllAabbs(false);
    // The per-step lists start with room for a level's contacts, so its first events in play
    // do not allocate.
    constexpr std::size_t kContacts = 64;
    triggerPairs.reserve(kContacts);
    solidPairs.reserve(kContacts);
    solidEnded.reserve(kContacts);
    seen.reserve(kContacts);
    order.reserve(kContacts);
    added.reserve(kContacts);
    eventScratch.reserve(kContacts);
    orderedScratch.reserve(kContacts);
    manifolds.reserve(kContacts);
    changes.reserve(2 * kContacts);
    pending.reserve(kContacts);
    startContactTracking();
    FixedBodyReady::make();
    Transform::setWatcher(transformChanged);
    syncedAt = Transform::lastVersion();
}

PhysicsSystem::Impl::~Impl() {
    // Taking the world apart ends every manifold; nothing is listening any more.
    stopContactTracking();
    if (Transform::watcher() == transformChanged) {
        Transform::setWatcher(nullptr);
    }
    compactLists();
    for (RigidBody* rb : bodies) {
        removeBody(*rb);
    }
    for (Collider* c : colliders) {
        removeStandalone(*c);
    }
}

void PhysicsSystem::Impl::listCollider(Collider& c) {
    c.impl()->listIndex = colliders.size();
    colliders.push_back(&c);
}

void PhysicsSystem::Impl::unlistCollider(Collider& c) {
    Collider::Impl& ci = *c.impl();
    if (ci.listIndex < colliders.size() && colliders[ci.listIndex] == &c) {
        colliders[ci.listIndex] = nullptr;
        ++colliderHoles;
    }
    if (ci.syncIndex < standalone.size() && standalone[ci.syncIndex].collider == &c) {
        standalone[ci.syncIndex].collider = nullptr;
    }
    ci.listIndex = ci.syncIndex = static_cast<std::size_t>(-1);
}

void PhysicsSystem::Impl::listBody(RigidBody& rb) {
    rb.impl()->listIndex = bodies.size();
    bodies.push_back(&rb);
}

void PhysicsSystem::Impl::unlistBody(RigidBody& rb) {
    RigidBody::Impl& b = *rb.impl();
    if (b.listIndex < bodies.size() && bodies[b.listIndex] == &rb) {
        bodies[b.listIndex] = nullptr;
        ++bodyHoles;
    }
    if (b.syncIndex < bodySync.size() && bodySync[b.syncIndex].body == &rb) {
        bodySync[b.syncIndex].body = nullptr;
    }
    b.listIndex = b.syncIndex = static_cast<std::size_t>(-1);
}

void PhysicsSystem::Impl::compactLists() {
    if (colliderHoles > 0) {
        std::erase(colliders, nullptr);
        for (std::size_t i = 0; i < colliders.size(); ++i) {
            colliders[i]->impl()->listIndex = i;
        }
        colliderHoles = 0;
    }
    if (bodyHoles > 0) {
        std::erase(bodies, nullptr);
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->impl()->listIndex = i;
        }
        bodyHoles = 0;
    }
}

RigidBody* PhysicsSystem::Impl::findBody(const Collider& c) {
    for (SceneObject* o = &c.object(); o; o = o->parent()) {
        for (auto& comp : o->components()) {
            if (auto* rb = dynamic_cast<RigidBody*>(comp.get()); rb && rb->isActiveAndEnabled()) {
                return rb;
            }
        }
    }
    return nullptr;
}

void PhysicsSystem::Impl::removeBody(RigidBody& rb) {
    RigidBody::Impl& b = *rb.impl();
    if (!b.inWorld) {
        return;
    }
    if (b.vehicle) {
        world.removeAction(b.vehicle.get());
    }
    world.removeRigidBody(b.body.get());
    b.inWorld = false;
    b.dirty = true;
}

void PhysicsSystem::Impl::removeStandalone(Collider& c) {
    Collider::Impl& ci = *c.impl();
    if (ci.inWorld) {
        world.removeCollisionObject(ci.object.get());
        ci.inWorld = false;
    }
}

namespace {
detail::ShapeParams shapeParamsOf(const Collider& c, Vec3 worldScale) {
    detail::ShapeParams k;
    k.kind = &typeid(c);
    k.center = c.center;
    k.scale = worldScale;
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        k.size = box->size;
    } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
        k.radius = sphere->radius;
    } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
        k.radius = cap->radius;
        k.height = cap->height;
        k.direction = cap->direction;
    }
    return k;
}

// The shape of a collider with a collision object of its own, at world scale s; built again
// only when what it was built from changed.
btCollisionShape* standaloneShape(Collider& c, Vec3 s) {
    Collider::Impl& ci = *c.impl();
    detail::ShapeParams params = shapeParamsOf(c, s);
    if (!ci.shape || !(params == ci.shapeParams)) {
        // Static ground is tiled; a trigger's events name the collider, not a tile, either way.
        detail::ShapeBuild sb = detail::buildShape(c, true);
        ci.wrapper.reset();
        ci.shape = std::move(sb.shape);
        ci.tile = std::move(sb.tile);
        if (!(sb.local.getOrigin() == btVector3(0, 0, 0))) {
            ci.wrapper = std::make_unique<btCompoundShape>(false, 1);
            ci.wrapper->addChildShape(sb.local, ci.shape.get());
        }
        ci.shapeParams = params;
    }
    if (!ci.object) {
        ci.object = detail::makeInSlot<btCollisionObject>();
    }
    return ci.wrapper ? ci.wrapper.get() : ci.shape.get();
}

} // namespace

void PhysicsSystem::Impl::prepareScene(Scene& scene) {
    std::size_t colliderCount = 0, bodyCount = 0;
    std::vector<SceneObject*> stack;
    for (const auto& root : scene.roots()) {
        stack.push_back(root.get());
    }
    std::size_t objectCount = 0;
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        ++objectCount;
        for (const auto& child : o->children()) {
            stack.push_back(child.get());
        }
        for (const auto& comp : o->components()) {
            if (dynamic_cast<RigidBody*>(comp.get())) {
                ++bodyCount;
            } else if (auto* c = dynamic_cast<Collider*>(comp.get())) {
                ++colliderCount;
                // A switched-off trigger or obstacle (the next gate, a coin further on) then
                // enters the world in play without a heap allocation of ours. Its Bullet shape
                // is still made then (Bullet's own allocator): making those of every inactive
                // level here would slow the level scene's load for shapes mostly never used.
                if (!c->isActiveAndEnabled()) {
                    c->impl()->entry.colliders.reserve(1);
                }
            }
        }
    }
    colliders.reserve(colliders.size() + colliderCount);
    standalone.reserve(colliders.capacity());
    followers.reserve(colliders.capacity());
    visitColliders.reserve(colliders.capacity());
    awake.reserve(bodies.capacity());
    woken.reserve(bodies.capacity());
    kinematics.reserve(bodies.capacity());
    visitBodies.reserve(bodies.capacity());
    // Each watched transform is listed at most once between two syncs.
    moved.reserve(objectCount);
    walk.reserve(64);
    bodies.reserve(bodies.size() + bodyCount);
    onObject.reserve(colliders.capacity() + bodies.capacity());
    if (wantedScratch.size() < bodies.capacity()) {
        wantedScratch.resize(bodies.capacity());
    }
}

void PhysicsSystem::Impl::buildStandalone(Collider& c) {
    Collider::Impl& ci = *c.impl();
    removeStandalone(c);
    Vec3 p, s;
    Quat q;
    worldPose(c.object(), p, q, s);
    btCollisionShape* shape = standaloneShape(c, s);
    ci.builtScale = s;
    ci.lastPosition = p;
    ci.lastRotation = q;
    ci.lastVersion = c.transform().chainVersion();
    ci.object->setCollisionShape(shape);
    ci.object->setWorldTransform(btTransform(detail::toBt(q), detail::toBt(p)));
    ci.entry.body = c.isTrigger ? findBody(c) : nullptr;
    ci.entry.colliders = {&c};
    ci.entry.layerObject = &c.object();
    ci.entry.trigger = c.isTrigger;
    ci.entry.dynamic = false;
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.isTrigger) {
        flags = btCollisionObject::CF_NO_CONTACT_RESPONSE |
                (ci.entry.body ? btCollisionObject::CF_KINEMATIC_OBJECT
                               : btCollisionObject::CF_STATIC_OBJECT);
    }
    ci.object->setCollisionFlags(flags);
    ci.object->setUserPointer(&ci.entry);
    // A trigger that rides on a body is moved every step; a static one sleeps with the world.
    ci.object->forceActivationState(ci.entry.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    world.addCollisionObject(ci.object.get());
    ci.inWorld = true;
}

void PhysicsSystem::Impl::buildBody(RigidBody& rb) {
    RigidBody::Impl& b = *rb.impl();
    std::vector<Collider*> children = std::move(b.entry.colliders);
    removeBody(rb);
    b.compound.reset();
    b.childShapes.clear();
    b.entry.colliders = std::move(children);

    Vec3 p, s;
    Quat q;
    worldPose(rb.object(), p, q, s);
    btTransform objectWorld(detail::toBt(q), detail::toBt(p));
    b.comOffset.setIdentity();
    b.comOffset.setOrigin(detail::toBt(rb.centerOfMass));
    b.comInverse = b.comOffset.inverse();

    btCollisionShape* shape = nullptr;
    std::vector<detail::ShapeBuild> builds;
    std::vector<btTransform> locals;
    for (Collider* c : b.entry.colliders) {
        builds.push_back(detail::buildShape(*c));
        locals.push_back(objectWorld.inverse() * detail::worldTransform(c->object()) *
                         builds.back().local);
        c->impl()->owner = &rb;
    }
    auto isIdentity = [](const btTransform& t) {
        return (t.getOrigin() - btVector3(0, 0, 0)).length2() < 1e-12f &&
               std::fabs(std::fabs(t.getRotation().w()) - 1) < 1e-6f;
    };
    if (builds.size() == 1 && isIdentity(locals[0]) && isIdentity(b.comOffset)) {
        b.childShapes.push_back(std::move(builds[0].shape));
        shape = b.childShapes.back().get();
    } else if (!builds.empty()) {
        b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(builds.size()));
        for (std::size_t i = 0; i < builds.size(); ++i) {
            b.compound->addChildShape(b.comOffset.inverse() * locals[i], builds[i].shape.get());
            b.childShapes.push_back(std::move(builds[i].shape));
        }
        shape = b.compound.get();
    } else {
        if (!b.empty) {
            b.empty = std::make_unique<btEmptyShape>();
        }
        shape = b.empty.get();
    }

    float mass = rb.isKinematic() ? 0.0f : std::max(rb.mass, 0.001f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (b.entry.colliders.empty()) {
            inertia = btVector3(mass, mass, mass);
        } else {
            shape->calculateLocalInertia(mass, inertia);
        }
    }
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        b.body = detail::makeInSlot<btRigidBody>(info);
        b.body->setLinearVelocity(detail::toBt(rb.m_pendingVelocity));
    } else {
        b.body->setCollisionShape(shape);
        b.body->setMassProps(mass, inertia);
    }
    int flags = b.body->getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (rb.isKinematic()) {
        // Not static: a kinematic body must stay among the moving ones so Bullet derives its
        // velocity from our moves and it pushes what it meets.
        b.body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.body->forceActivationState(DISABLE_DEACTIVATION);
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        b.body->setCollisionFlags(flags);
        b.body->forceActivationState(b.neverSleeps ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        b.body->setDeactivationTime(0);
    }
    b.body->setDamping(1 - std::exp(-std::max(rb.drag, 0.0f)),
                       1 - std::exp(-std::max(rb.angularDrag, 0.0f)));
    if (rb.useGravity) {
        b.body->setFlags(b.body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    } else {
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.body->setGravity(btVector3(0, 0, 0));
    }
    btTransform t = objectWorld * b.comOffset;
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    b.body->updateInertiaTensor();
    b.entry.body = &rb;
    b.entry.layerObject = &rb.object();
    b.entry.trigger = false;
    b.entry.dynamic = !rb.isKinematic();
    b.body->setUserPointer(&b.entry);
    // Kinematic bodies read a motion state for their pose: theirs has none.
    b.body->setMotionState(rb.isKinematic() ? nullptr : &b.notice);
    world.addRigidBody(b.body.get());
    if (b.vehicle) {
        world.addAction(b.vehicle.get());
    }
    b.lastPosition = p;
    b.lastRotation = q;
    b.lastVersion = rb.transform().chainVersion();
    b.inWorld = true;
    b.dirty = false;
}

void PhysicsSystem::Impl::rebuild() {
    if (!structureDirty) {
        return;
    }
    structureDirty = false;
    compactLists();
    // Scratch kept for its capacity: switching a coin or gate off must not allocate.
    std::vector<std::vector<Collider*>>& wanted = wantedScratch;
    if (wanted.size() < bodies.size()) {
        wanted.resize(bodies.size());
    }
    for (auto& w : wanted) {
        w.clear();
    }
    // Each body's place in the list, so matching colliders to bodies stays linear in size.
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        bodies[i]->impl()->listIndex = i;
    }
    auto bodyIndex = [this](RigidBody* rb) {
        std::size_t i = rb->impl()->listIndex;
        return i < bodies.size() && bodies[i] == rb ? i : bodies.size();
    };
    for (Collider* c : colliders) {
        RigidBody* rb = findBody(*c);
        Collider::Impl& ci = *c->impl();
        std::size_t k = rb ? bodyIndex(rb) : bodies.size();
        if (!c->isTrigger && k < bodies.size()) {
            removeStandalone(*c);
            wanted[k].push_back(c);
            continue;
        }
        ci.owner = nullptr;
        bool stale = !ci.inWorld || ci.entry.trigger != c->isTrigger ||
                     ci.entry.body != (c->isTrigger ? rb : nullptr);
        if (stale) {
            buildStandalone(*c);
        }
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        RigidBody::Impl& b = *bodies[i]->impl();
        if (b.dirty || !b.inWorld || b.entry.colliders != wanted[i]) {
            b.entry.colliders = wanted[i];
            buildBody(*bodies[i]);
        }
    }
    // The bodies and colliders syncIn looks at each step, in the order above.
    for (const BodySync& e : bodySync) {
        if (e.body) {
            e.body->impl()->preStepVelocity =
                e.velocityStep == stepCount ? e.preStepVelocity : Vec3{};
        }
    }
    bodySync.clear();
    kinematics.clear();
    for (RigidBody* rb : bodies) {
        RigidBody::Impl& b = *rb->impl();
        b.syncIndex = static_cast<std::size_t>(-1);
        if (b.inWorld) {
            b.syncIndex = bodySync.size();
            bodySync.push_back({rb, b.body.get(), &rb->transform(), b.lastVersion,
                                rb->isKinematic(), rb->object().parent() == nullptr,
                                b.preStepVelocity, stepCount});
            if (rb->isKinematic()) {
                kinematics.push_back(static_cast<std::uint32_t>(bodySync.size() - 1));
            }
            watchChain(rb->object());
        }
    }
    standalone.clear();
    followers.clear();
    for (Collider* c : colliders) {
        Collider::Impl& ci = *c->impl();
        ci.syncIndex = static_cast<std::size_t>(-1);
        if (ci.inWorld) {
            ci.syncIndex = standalone.size();
            standalone.push_back({c, &c->transform(), ci.lastVersion, ci.entry.body != nullptr,
                                  c->object().parent() == nullptr});
            if (ci.entry.body) {
                followers.push_back(static_cast<std::uint32_t>(standalone.size() - 1));
            }
            watchChain(c->object());
        }
    }
    onObject.clear();
    onObject.reserve(bodySync.size() + standalone.size());
    for (std::size_t i = 0; i < bodySync.size(); ++i) {
        OnObject& on = onObject.at(&bodySync[i].body->object());
        bodySync[i].nextOnObject = std::exchange(on.body, static_cast<std::uint32_t>(i));
    }
    for (std::size_t i = 0; i < standalone.size(); ++i) {
        OnObject& on = onObject.at(&standalone[i].collider->object());
        standalone[i].nextOnObject = std::exchange(on.collider, static_cast<std::uint32_t>(i));
    }
    // The places just changed: the next sync looks at everything. Room for every body awake
    // and woken, so a step does not allocate.
    syncAll = true;
    awake.clear();
    woken.clear();
    awake.reserve(bodySync.size());
    woken.reserve(bodySync.size());
    visitBodies.reserve(bodySync.size());
    visitColliders.reserve(standalone.size());
}

namespace {
// The stamp is the transform's last field; a root's check reads nothing else of it.
void prefetchStamp(const Transform* t) {
    __builtin_prefetch(reinterpret_cast<const char*>(t) + sizeof(Transform) -
                       sizeof(std::uint64_t));
}
// A root object's stamp is its own, so most entries cost one read of their transform; an object
// given a parent (or losing it) takes a fresh stamp itself, so the flag is refreshed whenever it
// could have changed.
std::uint64_t stampOf(const Transform* t, bool root) {
    return root ? t->version() : t->chainVersion();
}
std::uint64_t restamp(const Transform* t, bool& root) {
    root = t->object().parent() == nullptr;
    return t->chainVersion();
}

void transformChanged(Transform& t, std::uint64_t previousVersion) {
    PhysicsSystem::Impl* impl = runningPhysics();
    // Only the first change since the last sync: the object is listed already otherwise.
    if (impl && previousVersion <= impl->syncedAt) {
        impl->noteMoved(t.object());
    }
}
} // namespace

void RigidBody::Impl::AwakeNotice::setWorldTransform(const btTransform&) {
    PhysicsSystem::Impl* impl = runningPhysics();
    if (impl && owner->syncIndex < impl->bodySync.size()) {
        impl->awake.push_back(static_cast<std::uint32_t>(owner->syncIndex));
    }
}

void PhysicsSystem::Impl::noteMoved(SceneObject& o) {
    moved.emplace_back(&o);
}

void PhysicsSystem::Impl::noteWoken(const RigidBody& rb) {
    std::size_t i = rb.impl()->syncIndex;
    if (i < bodySync.size() && bodySync[i].body == &rb && bodySync[i].wokenAfter != stepCount) {
        bodySync[i].wokenAfter = stepCount;
        woken.push_back(static_cast<std::uint32_t>(i));
    }
}

void PhysicsSystem::Impl::watchChain(SceneObject& o) {
    for (SceneObject* at = &o; at; at = at->parent()) {
        at->transform().setWatched(true);
    }
}

void PhysicsSystem::Impl::syncBody(BodySync& e) {
    // Nothing on the chain changed since the last sync: the pose is what Bullet has.
    if (stampOf(e.transform, e.root) == e.lastVersion) {
        return;
    }
    RigidBody* rb = e.body;
    RigidBody::Impl& b = *rb->impl();
    std::uint64_t version = restamp(e.transform, e.root);
    e.lastVersion = version;
    if (version == b.lastVersion) {
        return;
    }
    b.lastVersion = version;
    Vec3 p, s;
    Quat q;
    worldPose(rb->object(), p, q, s);
    if (!sameTransform(p, q, b.lastPosition, b.lastRotation)) {
        btTransform t = btTransform(detail::toBt(q), detail::toBt(p)) * b.comOffset;
        b.body->setWorldTransform(t);
        // A kinematic body that moves a little carries its velocity into contacts; a jump
        // (game code placing it) is a teleport, as for a dynamic body.
        if (!e.kinematic || distance(p, b.lastPosition) > 2.0f) {
            b.body->setInterpolationWorldTransform(t);
        }
        if (!e.kinematic) {
            world.updateSingleAabb(b.body.get());
            b.body->activate(true);
        }
        b.lastPosition = p;
        b.lastRotation = q;
    }
}

void PhysicsSystem::Impl::syncStandalone(StandaloneSync& e) {
    // A static collider is only looked at when its transform chain took a new stamp. The list
    // keeps the stamp beside the transform, so an unmoved one costs one look.
    if (!e.follows) {
        if (stampOf(e.transform, e.root) == e.lastVersion) {
            return;
        }
        e.lastVersion = restamp(e.transform, e.root);
    }
    Collider* c = e.collider;
    Collider::Impl& ci = *c->impl();
    if (!ci.inWorld) {
        return;
    }
    if (!ci.entry.body) {
        std::uint64_t version = c->transform().chainVersion();
        if (version == ci.lastVersion) {
            return;
        }
        ci.lastVersion = version;
    }
    Vec3 p, s;
    Quat q;
    worldPose(c->object(), p, q, s);
    if (sameTransform(p, q, ci.lastPosition, ci.lastRotation) && !ci.entry.body) {
        return;
    }
    if (!(s == ci.builtScale)) {
        buildStandalone(*c);
        return;
    }
    ci.object->setWorldTransform(btTransform(detail::toBt(q), detail::toBt(p)));
    ci.lastPosition = p;
    ci.lastRotation = q;
    world.updateSingleAabb(ci.object.get());
}

void PhysicsSystem::Impl::syncIn() {
    ++stepCount;
    // A body's velocity before the step, for the collisions it reports. A sleeping body stands
    // still: Bullet zeroes its velocity at the end of every step it sleeps through, and
    // whatever gives it a velocity wakes it. So only the bodies awake after the last step, or
    // woken by our calls since, are read; the rest read as zero.
    auto keepVelocity = [this](BodySync& e) {
        e.preStepVelocity =
            e.bullet->isActive() ? detail::fromBt(e.bullet->getLinearVelocity()) : Vec3{};
        e.velocityStep = stepCount;
    };
    if (syncAll) {
        // Everything, in list order. The lists point into objects spread over the heap: ask for
        // the ones a few places ahead while this one is looked at.
        constexpr std::size_t kAhead = 24;
        for (std::size_t i = 0; i < bodySync.size(); ++i) {
            if (i + kAhead < bodySync.size()) {
                prefetchStamp(bodySync[i + kAhead].transform);
            }
            BodySync& e = bodySync[i];
            if (e.body) {
                keepVelocity(e);
                syncBody(e);
            }
        }
        for (std::size_t i = 0; i < standalone.size(); ++i) {
            if (i + kAhead < standalone.size()) {
                prefetchStamp(standalone[i + kAhead].transform);
            }
            if (standalone[i].collider) {
                syncStandalone(standalone[i]);
            }
        }
        syncAll = false;
    } else {
        for (std::uint32_t i : awake) {
            if (bodySync[i].body) {
                keepVelocity(bodySync[i]);
            }
        }
        for (std::uint32_t i : woken) {
            if (bodySync[i].body) {
                keepVelocity(bodySync[i]);
            }
        }
        // Bullet gives a kinematic body the velocity of its last move, and tells nobody.
        for (std::uint32_t i : kinematics) {
            if (bodySync[i].body) {
                keepVelocity(bodySync[i]);
            }
        }
        // The objects that moved, and below them (a child's pose is its parents' too); only
        // watched children lead to a collider or a body.
        visitBodies.clear();
        visitColliders.clear();
        for (std::uint32_t i : followers) {
            visitColliders.push_back(i);
            standalone[i].visited = stepCount;
        }
        for (const Ref<SceneObject>& ref : moved) {
            SceneObject* top = ref.get();
            if (!top) {
                continue;
            }
            // An object put under a new parent makes that parent's chain one to watch.
            watchChain(*top);
            walk.clear();
            walk.push_back(top);
            while (!walk.empty()) {
                SceneObject* o = walk.back();
                walk.pop_back();
                for (const auto& child : o->children()) {
                    if (child->transform().watched()) {
                        walk.push_back(child.get());
                    }
                }
                const OnObject* on = onObject.find(o);
                if (!on) {
                    continue;
                }
                for (std::uint32_t i = on->body; i != kNoEntry; i = bodySync[i].nextOnObject) {
                    if (bodySync[i].body && bodySync[i].visited != stepCount) {
                        bodySync[i].visited = stepCount;
                        visitBodies.push_back(i);
                    }
                }
                for (std::uint32_t i = on->collider; i != kNoEntry;
                     i = standalone[i].nextOnObject) {
                    if (standalone[i].collider && standalone[i].visited != stepCount) {
                        standalone[i].visited = stepCount;
                        visitColliders.push_back(i);
                    }
                }
            }
        }
        // In list order, as a walk over everything would meet them: Bullet's broadphase is
        // updated in the same order, so results stay the same to the bit.
        std::sort(visitBodies.begin(), visitBodies.end());
        std::sort(visitColliders.begin(), visitColliders.end());
        for (std::uint32_t i : visitBodies) {
            syncBody(bodySync[i]);
        }
        for (std::uint32_t i : visitColliders) {
            if (standalone[i].collider) {
                syncStandalone(standalone[i]);
            }
        }
#ifndef NDEBUG
        checkSkipped();
#endif
    }
    moved.clear();
    woken.clear();
    awake.clear();
    syncedAt = Transform::lastVersion();
}

void PhysicsSystem::Impl::checkSkipped() {
    for (const BodySync& e : bodySync) {
        if (!e.body) {
            continue;
        }
        assert(stampOf(e.transform, e.root) == e.lastVersion && "a body moved without notice");
        assert(
            (e.velocityStep == stepCount || e.bullet->getLinearVelocity() == btVector3(0, 0, 0)) &&
            "a body not read before the step has a velocity");
    }
    for (const StandaloneSync& e : standalone) {
        assert((!e.collider || e.follows || stampOf(e.transform, e.root) == e.lastVersion) &&
               "a collider moved without notice");
        (void)e;
    }
}

void PhysicsSystem::Impl::syncOut() {
    // Only the bodies Bullet reported awake: sleeping ones did not move, kinematic ones follow
    // their transforms. In list order, as everywhere.
    std::sort(awake.begin(), awake.end());
    awake.erase(std::unique(awake.begin(), awake.end()), awake.end());
    for (std::uint32_t i : awake) {
        BodySync& e = bodySync[i];
        if (!e.body || e.kinematic || !e.bullet->isActive()) {
            continue;
        }
        RigidBody* rb = e.body;
        RigidBody::Impl& b = *rb->impl();
        btTransform t = b.body->getWorldTransform() * b.comInverse;
        Transform& tr = rb->transform();
        tr.setPosition(detail::fromBt(t.getOrigin()));
        tr.setRotation(detail::fromBt(t.getRotation()));
        if (e.root) {
            // The pose worldPose would read back, without its walk: its first round.
            b.lastPosition = Quat{} * scale(Vec3{1, 1, 1}, tr.localPosition()) + Vec3{};
            b.lastRotation = (Quat{} * tr.localRotation()).normalized();
            b.lastVersion = e.lastVersion = tr.version();
            continue;
        }
        Vec3 p, s;
        Quat q;
        worldPose(rb->object(), p, q, s);
        b.lastPosition = p;
        b.lastRotation = q;
        b.lastVersion = e.lastVersion = tr.chainVersion();
    }
}

Vec3 PhysicsSystem::Impl::preStepVelocity(const RigidBody& rb) const {
    const RigidBody::Impl& b = *rb.impl();
    if (b.syncIndex < bodySync.size() && bodySync[b.syncIndex].body == &rb) {
        const BodySync& e = bodySync[b.syncIndex];
        return e.velocityStep == stepCount ? e.preStepVelocity : Vec3{};
    }
    return b.preStepVelocity;
}

namespace detail {

void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to,
                                btVehicleRaycasterResult& result) {
    const BulletEntry* self = entryOf(m_chassis);
    int layer = self && self->layerObject ? self->layerObject->layer() : -1;
    PhysicsSystem::Impl* impl = runningPhysics();
    SolidRayCallback cb(from, to, 0xffffffffu, self ? self->body : nullptr, impl ? layer : -1,
                        impl ? impl->layerMatrix : nullptr);
    m_world.rayTest(from, to, cb);
    if (!cb.hasHit()) {
        return nullptr;
    }
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    // The vehicle only tests the result for null: it treats all ground as fixed.
    return const_cast<btCollisionObject*>(cb.m_collisionObject);
}

} // namespace detail

// ---- the system --------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem() : m_impl(std::make_unique<Impl>()) {
    assert(!g_physics && "one physics world at a time");
    g_physics = this;
}

PhysicsSystem::~PhysicsSystem() {
    m_impl.reset();
    if (g_physics == this) {
        g_physics = nullptr;
    }
}

PhysicsSystem* PhysicsSystem::current() {
    return g_physics;
}

void PhysicsSystem::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::error("physics layers are 0..31; got " + std::to_string(a) + " and " +
                   std::to_string(b));
        return;
    }
    auto set = [&](int x, int y) {
        if (collide) {
            m_impl->layerMatrix[x] |= 1u << y;
        } else {
            m_impl->layerMatrix[x] &= ~(1u << y);
        }
    };
    set(a, b);
    set(b, a);
    // Pairs already found were filtered with the old matrix; put everything in afresh.
    m_impl->compactLists();
    for (RigidBody* rb : m_impl->bodies) {
        rb->impl()->dirty = true;
    }
    for (Collider* c : m_impl->colliders) {
        m_impl->removeStandalone(*c);
    }
    m_impl->structureDirty = true;
}

bool PhysicsSystem::layersCollide(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        return true;
    }
    return (m_impl->layerMatrix[a] >> b) & 1u;
}

void PhysicsSystem::setGravity(Vec3 g) {
    m_impl->world.setGravity(detail::toBt(g));
}

bool PhysicsSystem::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                            unsigned layerMask, const RigidBody* ignore) const {
    return raycastPastGround(origin, direction, maxDistance, 2, hit, layerMask, ignore);
}

bool PhysicsSystem::raycastPastGround(Vec3 origin, Vec3 direction, float maxDistance,
                                      float groundNormalY, RaycastHit& hit, unsigned layerMask,
                                      const RigidBody* ignore) const {
    m_impl->rebuild();
    Vec3 dir = normalize(direction);
    if (maxDistance <= 0 || length(dir) == 0) {
        return false;
    }
    btVector3 from = detail::toBt(origin);
    btVector3 to = detail::toBt(origin + dir * maxDistance);
    SolidRayCallback cb(from, to, layerMask, ignore, -1, m_impl->layerMatrix);
    cb.m_passUpFrom = groundNormalY;
    m_impl->world.rayTest(from, to, cb);
    if (!cb.hasHit()) {
        return false;
    }
    const detail::BulletEntry* e = entryOf(cb.m_collisionObject);
    hit.collider = e ? e->colliderAt(cb.m_childIndex) : nullptr;
    hit.point = detail::fromBt(cb.m_hitPointWorld);
    hit.normal = detail::fromBt(cb.m_hitNormalWorld.normalized());
    hit.distance = cb.m_closestHitFraction * maxDistance;
    return true;
}

void PhysicsSystem::physicsStep(float dt) {
    detail::StepClock* clock = detail::g_stepClock;
    auto started =
        clock ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    Impl& impl = *m_impl;
    impl.rebuild();
    impl.syncIn();
    if (detail::g_beforeBulletStep) {
        auto hookStarted =
            clock ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        detail::g_beforeBulletStep(impl);
        if (clock) {
            started += std::chrono::steady_clock::now() - hookStarted;
        }
    }
    // One fixed step of exactly dt: the engine owns the accumulator.
    auto bulletStarted =
        clock ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    impl.world.stepSimulation(dt, 0, dt);
    if (clock) {
        clock->bulletSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - bulletStarted).count();
    }
    impl.syncOut();
    impl.collectAndDispatch();
    // Callbacks may have switched colliders or bodies; settle before anything queries us.
    impl.rebuild();
    if (clock) {
        clock->seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ++clock->steps;
    }
}

void PhysicsSystem::sceneActivated(Scene& scene) {
    for (auto& row : m_impl->layerMatrix) {
        row = 0xffffffffu;
    }
    m_impl->structureDirty = true;
    m_impl->compactLists();
    m_impl->prepareScene(scene);
    const Value* section = scene.section("physics");
    if (!section) {
        return;
    }
    const Value* ignore = section->find("ignore");
    if (!ignore) {
        return;
    }
    auto bad = [&](const std::string& what) {
        Log::error("scene " + scene.name() + ": physics.ignore: " + what);
    };
    if (!ignore->isArray()) {
        return bad("expected an array of [layer, layer] pairs");
    }
    for (const Value& pair : ignore->asArray()) {
        if (!pair.isArray() || pair.asArray().size() != 2 || !pair.asArray()[0].isNumber() ||
            !pair.asArray()[1].isNumber()) {
            bad("each entry must be [layer, layer]");
            continue;
        }
        double a = pair.asArray()[0].asNumber();
        double b = pair.asArray()[1].asNumber();
        if (a < 0 || a > 31 || b < 0 || b > 31 || a != std::floor(a) || b != std::floor(b)) {
            bad("layers are whole numbers 0..31");
            continue;
        }
        setLayerCollision(static_cast<int>(a), static_cast<int>(b), false);
    }
}

} // namespace platform
