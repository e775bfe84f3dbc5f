#pragma once
// The physics world's Bullet side. Included by the physics files, vehicle.cpp and the physics
// benchmark only; game code never sees these types.
#include "platform/physics.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform::detail {

inline btVector3 toBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat fromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

/// What a Bullet collision object stands for; its user pointer. Either a rigid body with its
/// non-trigger colliders (compound child i is colliders[i]) or one collider on its own (a
/// static collider, or a trigger that follows its body).
struct BulletEntry {
    RigidBody* body = nullptr;          // the owning body (for a trigger: the attached body)
    std::vector<Collider*> colliders;   // by compound child index; one for a plain shape
    SceneObject* layerObject = nullptr; // whose layer filters this entry
    bool trigger = false;
    bool dynamic = false; // a non-kinematic body
    /// The collider a contact point names: the compound child, or the only one.
    Collider* colliderAt(int index) const {
        if (index >= 0 && static_cast<std::size_t>(index) < colliders.size()) {
            return colliders[static_cast<std::size_t>(index)];
        }
        return colliders.empty() ? nullptr : colliders.front();
    }
};

/// Wheel raycasts that skip triggers, the car's own colliders and filtered layers.
class VehicleRaycaster : public btVehicleRaycaster {
  public:
    VehicleRaycaster(btDynamicsWorld& world, const btCollisionObject* chassis)
        : m_world(world), m_chassis(chassis) {}
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override;

  private:
    btDynamicsWorld& m_world;
    const btCollisionObject* m_chassis;
};

struct ShapeBuild {
    std::unique_ptr<btCollisionShape> shape;
    btTransform local; // the shape's placement relative to its collision object
    std::unique_ptr<btCollisionShape> tile; // the shared child of a tiled ground
};

/// Everything a collider's shape is made from; the same values make the same shape, so a
/// collider switched off and on again keeps the one it had.
struct ShapeParams {
    const void* kind = nullptr; // the collider's dynamic type
    Vec3 size, center, scale;
    float radius = 0, height = 0;
    int direction = 0;
    bool operator==(const ShapeParams&) const = default;
};

/// A hash table of small entries held in one array (open addressing, linear probing): finding,
/// adding and dropping one cost the same however many it holds, so the world's many resting
/// contacts cost nothing while they rest. It allocates only when it holds more than it ever
/// did. Walks meet the entries in no particular order.
template <class K, class V, class Hash> class FlatTable {
  public:
    V* find(const K& k) {
        std::size_t i = slotOf(k);
        return i != kNone ? &m_slots[i].value : nullptr;
    }
    /// The entry of k, added with a default value if it had none.
    V& at(const K& k) {
        V* v = find(k);
        return v ? *v : insert(k, V{});
    }
    /// Adds k, which must not be in the table.
    V& insert(const K& k, const V& v) {
        if (2 * (m_count + 1) > m_slots.size()) {
            grow(std::max<std::size_t>(16, 2 * m_slots.size()));
        }
        std::size_t i = home(k);
        while (m_slots[i].used) {
            i = (i + 1) & mask();
        }
        m_slots[i] = {k, v, true};
        ++m_count;
        return m_slots[i].value;
    }
    bool erase(const K& k) {
        std::size_t i = slotOf(k);
        if (i == kNone) {
            return false;
        }
        eraseAt(i);
        return true;
    }
    /// Drops every entry pred(key, value) holds for.
    template <class P> void eraseIf(P&& pred) {
        for (std::size_t i = 0; i < m_slots.size();) {
            // Erasing moves a later entry into this slot: look at it again.
            if (m_slots[i].used && pred(m_slots[i].key, m_slots[i].value)) {
                eraseAt(i);
            } else {
                ++i;
            }
        }
    }
    template <class F> void forEach(F&& f) {
        for (Slot& s : m_slots) {
            if (s.used) {
                f(s.key, s.value);
            }
        }
    }
    std::size_t size() const { return m_count; }
    /// Empties the table, keeping its room.
    void clear() {
        for (Slot& s : m_slots) {
            s.used = false;
        }
        m_count = 0;
    }
    /// Room for n entries without growing.
    void reserve(std::size_t n) {
        std::size_t want = 16;
        while (want < 2 * n) {
            want *= 2;
        }
        if (want > m_slots.size()) {
            grow(want);
        }
    }

  private:
    struct Slot {
        K key{};
        V value{};
        bool used = false;
    };
    static constexpr std::size_t kNone = ~std::size_t(0);
    std::size_t mask() const { return m_slots.size() - 1; }
    std::size_t slotOf(const K& k) const {
        if (m_count == 0) {
            return kNone;
        }
        for (std::size_t i = home(k);; i = (i + 1) & mask()) {
            if (!m_slots[i].used) {
                return kNone;
            }
            if (m_slots[i].key == k) {
                return i;
            }
        }
    }
    std::size_t home(const K& k) const {
        // Fibonacci hashing: the high bits of the product spread neighbouring keys apart.
        int bits = std::countr_zero(m_slots.size());
        return static_cast<std::size_t>((Hash{}(k) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    }
    void grow(std::size_t capacity) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_count = 0;
        for (Slot& s : old) {
            if (s.used) {
                insert(s.key, s.value);
            }
        }
    }
    // Backward-shift deletion: entries after the hole that may live there move into it, so
    // every entry stays reachable from its home slot without tombstones.
    void eraseAt(std::size_t hole) {
        m_slots[hole].used = false;
        --m_count;
        for (std::size_t i = (hole + 1) & mask(); m_slots[i].used; i = (i + 1) & mask()) {
            std::size_t h = home(m_slots[i].key);
            // Movable when its home is not cyclically within (hole, i].
            bool between = hole <= i ? (hole < h && h <= i) : (hole < h || h <= i);
            if (!between) {
                m_slots[hole] = m_slots[i];
                m_slots[i].used = false;
                hole = i;
            }
        }
    }
    std::vector<Slot> m_slots; // a power of two long, at most half full
    std::size_t m_count = 0;
};

/// Hashes a pointer by its address (FlatTable spreads the bits).
struct AddressHash {
    std::uint64_t operator()(const void* p) const { return reinterpret_cast<std::uintptr_t>(p); }
};

/// Bullet's collision objects and bodies come from blocks of their own, kept for the process
/// and handed out in address order: Bullet looks at every one of them several times a step, and
/// packed side by side they span a fraction of the pages and cache lines they do when scattered
/// among the scene's other objects. Under a sanitizer each goes to Bullet's own allocator, so a
/// use after free is still caught.
void* takeBulletSlot(std::size_t size);
void giveBulletSlot(void* p, std::size_t size);
bool bulletSlotsPooled();
template <class T> struct SlotDelete {
    void operator()(T* p) const {
        if (bulletSlotsPooled()) {
            p->~T();
            giveBulletSlot(p, sizeof(T));
        } else {
            delete p;
        }
    }
};
template <class T> using SlotPtr = std::unique_ptr<T, SlotDelete<T>>;
template <class T, class... A> SlotPtr<T> makeInSlot(A&&... args) {
    if (!bulletSlotsPooled()) {
        return SlotPtr<T>(new T(std::forward<A>(args)...));
    }
    return SlotPtr<T>(new (takeBulletSlot(sizeof(T))) T(std::forward<A>(args)...));
}

} // namespace platform::detail

namespace platform {

struct Collider::Impl {
    detail::BulletEntry entry;                 // for a standalone object
    std::unique_ptr<btCollisionShape> shape;   // the collider's own shape
    std::unique_ptr<btCompoundShape> wrapper;  // when the shape sits off the object's origin
    std::unique_ptr<btCollisionShape> tile;    // the tile of a large static box
    detail::SlotPtr<btCollisionObject> object; // standalone static or trigger object
    bool inWorld = false;
    RigidBody* owner = nullptr; // body whose compound holds this collider (non-triggers)
    Vec3 builtScale{1, 1, 1};
    detail::ShapeParams shapeParams; // what shape (and wrapper) were built from
    Vec3 lastPosition;
    Quat lastRotation;
    std::uint64_t lastVersion = 0; // the transform chain's stamp when last synced
    btTransform relative;          // placement under the owner's object (triggers that follow)
    // Places in PhysicsSystem::Impl::colliders and ::standalone, so leaving them is one store.
    std::size_t listIndex = static_cast<std::size_t>(-1);
    std::size_t syncIndex = static_cast<std::size_t>(-1);
};

struct RigidBody::Impl {
    /// Bullet hands every awake dynamic body to its motion state at the end of a step, in its
    /// own walk over the bodies: that tells the world which bodies to write back without a
    /// look at the sleeping ones. The transform it is handed is not used.
    struct AwakeNotice : btMotionState {
        RigidBody::Impl* owner = nullptr;
        void getWorldTransform(btTransform& t) const override {
            t = owner->body->getWorldTransform();
        }
        void setWorldTransform(const btTransform&) override;
    };
    detail::BulletEntry entry;
    detail::SlotPtr<btRigidBody> body;         // lives as long as the component
    std::unique_ptr<btCompoundShape> compound; // children: the colliders' shapes
    std::unique_ptr<btEmptyShape> empty;       // a body without colliders still moves
    std::vector<std::unique_ptr<btCollisionShape>> childShapes;
    btTransform comOffset = btTransform::getIdentity();  // object origin -> centre of mass
    btTransform comInverse = btTransform::getIdentity(); // its inverse, for every write-back
    bool inWorld = false;
    bool dirty = true;
    bool neverSleeps = false; // cars: their wheels act on them every step
    Vec3 lastPosition;
    Quat lastRotation;
    std::uint64_t lastVersion = 0; // the transform chain's stamp when last synced
    Vec3 preStepVelocity;          // kept in PhysicsSystem::Impl::bodySync while listed there
    std::size_t listIndex = static_cast<std::size_t>(-1); // place in PhysicsSystem::Impl::bodies
    std::size_t syncIndex = static_cast<std::size_t>(-1); // place in ::bodySync
    // A car on this body; owned here so it never outlives its chassis.
    std::unique_ptr<detail::VehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRaycastVehicle::btVehicleTuning tuning;
    AwakeNotice notice;
    Impl() { notice.owner = this; }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

struct PhysicsSystem::Impl {
    Impl();
    ~Impl();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::unique_ptr<btOverlapFilterCallback> filter;

    // Live components in the order they were enabled (deterministic rebuilds). One that leaves
    // leaves a null behind, swept out by the next rebuild: a scene teardown of n colliders is
    // then linear, not n times a walk of the list.
    std::vector<Collider*> colliders;
    std::vector<RigidBody*> bodies;
    std::size_t colliderHoles = 0, bodyHoles = 0;
    bool structureDirty = true;
    std::uint32_t layerMatrix[32];

    struct PairKey {
        Handle a, b; // a < b
        friend bool operator<(const PairKey& x, const PairKey& y) {
            auto k = [](Handle h) { return (std::uint64_t(h.index) << 32) | h.generation; };
            return k(x.a) != k(y.a) ? k(x.a) < k(y.a) : k(x.b) < k(y.b);
        }
        friend bool operator==(const PairKey&, const PairKey&) = default;
    };
    struct PairKeyHash {
        std::uint64_t operator()(const PairKey& k) const {
            std::uint64_t slots = (std::uint64_t(k.a.index) << 32) | k.b.index;
            std::uint64_t generations = (std::uint64_t(k.a.generation) << 32) | k.b.generation;
            return slots ^ (generations * 0xC2B2AE3D27D4EB4Full);
        }
    };
    struct PairState {
        Ref<Collider> a, b;
        bool trigger = false;
        int touching = 0; // manifolds with contact points naming this pair
    };
    // Trigger pairs are walked every step (their stays, their exits), so they are kept apart
    // from the solid ones, which report only their begin: a level's resting props then cost
    // nothing per step. Trigger pairs are sorted by key, the order their events go out in; a
    // flat map, so a steady step that finds and drops pairs allocates nothing.
    std::vector<std::pair<PairKey, PairState>> triggerPairs;
    detail::FlatTable<PairKey, PairState, PairKeyHash> solidPairs;
    std::vector<PairKey> solidEnded; // solid pairs whose last manifold ended this step

    // Which contact manifolds of our world hold points, kept from Bullet's start and end
    // callbacks instead of walking every manifold each step. Bullet keeps one manifold per pair
    // of convex parts, so all the points of one name the same two colliders.
    enum class Track : std::uint8_t {
        Pending,  // its pair has not begun (new, or not yet within the enter distance)
        Attached, // counted in its pair's `touching`
        Ignored,  // its points name no pair of colliders
    };
    struct ManifoldRecord {
        PairKey key;
        Track track = Track::Pending;
    };
    detail::FlatTable<const btPersistentManifold*, ManifoldRecord, detail::AddressHash> manifolds;
    struct ManifoldChange {
        const btPersistentManifold* manifold;
        bool started;
    };
    std::vector<ManifoldChange> changes;              // in the order Bullet reported them
    std::vector<const btPersistentManifold*> pending; // the Pending ones: read each step
    ContactStartedCallback previousStarted = nullptr;
    ContactEndedCallback previousEnded = nullptr;
    /// Puts our manifold hooks in (keeping the ones set before), and takes them out again.
    void startContactTracking();
    void stopContactTracking();
    /// Forgets the pairs a leaving collider was in, without events.
    void dropPairsOf(const Collider& c);
    bool ownsManifold(const btPersistentManifold* m);
    ManifoldRecord* findManifold(const btPersistentManifold* m);
    PairState* findPair(const PairKey& key);
    void applyManifoldChanges();
    /// Debug builds: the tracked pairs against a walk over every manifold.
    void checkTracking();

    // Per-step scratch, kept for its capacity.
    struct Seen {
        PairKey key;
        Collider* a;
        Collider* b;
        float distance;
        Vec3 point;
        bool trigger;
        std::size_t pending; // index in pending
    };
    std::vector<Seen> seen;
    struct SortItem {
        std::uint64_t key;   // both slot indices
        std::uint32_t place; // index in seen
    };
    std::vector<SortItem> order;
    std::vector<std::pair<PairKey, PairState>> added; // pairs begun this step, in key order
    enum class EventKind { Exit, Enter, Stay, Begin };
    struct Event {
        EventKind kind;
        Ref<Collider> a, b;
        Vec3 point;
    };
    std::vector<Event> eventScratch, orderedScratch;
    std::vector<std::vector<Collider*>> wantedScratch; // rebuild(): each body's colliders
    static constexpr std::uint32_t kNoEntry = ~std::uint32_t(0);
    /// A collider with a collision object of its own, as syncIn walks them.
    struct StandaloneSync {
        Collider* collider;
        const Transform* transform;
        std::uint64_t lastVersion; // a copy of the collider's: only ever behind it
        bool follows;              // rides on a body: synced every step
        bool root;                 // had no parent when last looked at (see syncIn)
        std::uint64_t visited = 0; // the step that last looked at it
        std::uint32_t nextOnObject = kNoEntry; // another collider of the same object
    };
    std::vector<StandaloneSync> standalone; // made by rebuild()
    /// A body in the world, as syncIn and syncOut walk them: what they read each step sits
    /// here, so an unmoved body costs no visit to its component or its object.
    struct BodySync {
        RigidBody* body;
        btRigidBody* bullet;
        const Transform* transform;
        std::uint64_t lastVersion; // a copy of the body's: only ever behind it
        bool kinematic;
        bool root;            // had no parent when last looked at (see syncIn)
        Vec3 preStepVelocity; // valid in the step velocityStep only; zero otherwise
        std::uint64_t velocityStep = 0;
        std::uint64_t visited = 0;                    // the step that last looked at it
        std::uint64_t wokenAfter = ~std::uint64_t(0); // listed in `woken` after this step
        std::uint32_t nextOnObject = kNoEntry;        // another body of the same object
    };
    /// The body's velocity before the step that runs or ran last.
    Vec3 preStepVelocity(const RigidBody& rb) const;
    std::vector<BodySync> bodySync; // made by rebuild()
    /// The first places in bodySync and standalone of each object's bodies and colliders, the
    /// rest chained through nextOnObject: syncIn reaches what a moved object holds without a
    /// look at each of its components.
    struct OnObject {
        std::uint32_t body = kNoEntry, collider = kNoEntry;
    };
    detail::FlatTable<const SceneObject*, OnObject, detail::AddressHash> onObject; // by rebuild()
    bool stepping = false;

    // What moved since the last step, so that syncIn looks only there (a level's many resting
    // props and static colliders then cost nothing). Transforms of objects with colliders or
    // bodies, and their ancestors, are watched: the first change of one after a sync puts its
    // object here. Right after a rebuild syncIn looks at everything once.
    std::vector<Ref<SceneObject>> moved;
    std::uint64_t syncedAt = 0; // Transform::lastVersion() when syncIn last took `moved`
    bool syncAll = true;
    std::uint64_t stepCount = 0;
    std::vector<std::uint32_t> awake;      // bodySync places Bullet reported awake after the step
    std::vector<std::uint32_t> woken;      // bodySync places our own calls woke since the step
    std::vector<std::uint32_t> followers;  // standalone places that ride on a body
    std::vector<std::uint32_t> kinematics; // bodySync places of kinematic bodies
    // syncIn's scratch, kept for its capacity.
    std::vector<std::uint32_t> visitBodies, visitColliders;
    std::vector<SceneObject*> walk;
    void watchChain(SceneObject& o);
    void noteMoved(SceneObject& o);
    /// A body our own call woke between steps (its velocity may no longer be zero).
    void noteWoken(const RigidBody& rb);
    void syncBody(BodySync& e);
    void syncStandalone(StandaloneSync& e);
    /// Debug builds: nothing syncIn skipped has moved, nothing it did not read has a velocity.
    void checkSkipped();

    void rebuild();
    void listCollider(Collider& c);
    void unlistCollider(Collider& c);
    void listBody(RigidBody& rb);
    void unlistBody(RigidBody& rb);
    /// Sweeps the nulls out of colliders and bodies, keeping their order.
    void compactLists();
    /// Makes room for every collider and body of a scene, active or not, so that switching
    /// one on in play does not allocate in our lists.
    void prepareScene(Scene& scene);
    void buildBody(RigidBody& rb);
    void removeBody(RigidBody& rb);
    void buildStandalone(Collider& c);
    void removeStandalone(Collider& c);
    void syncIn();
    void syncOut();
    void collectAndDispatch();
    /// The attached body a collider moves with: its own or its nearest ancestor's live body.
    static RigidBody* findBody(const Collider& c);
};

namespace detail {
/// Wall time spent inside PhysicsSystem::physicsStep, gathered only while a benchmark points
/// this at its counter (null otherwise, the normal case).
struct StepClock {
    double seconds = 0;         // the whole physicsStep
    double bulletSeconds = 0;   // of which inside Bullet's stepSimulation
    double callbackSeconds = 0; // of which in the game's trigger and collision callbacks
    long steps = 0;
};
inline StepClock* g_stepClock = nullptr;
/// Called inside every physics step right before Bullet's own step, with the forces and poses
/// the engine handed Bullet, while a benchmark points it at its recorder (null otherwise). Its
/// time is not counted in the step.
inline void (*g_beforeBulletStep)(PhysicsSystem::Impl&) = nullptr;

/// The Bullet shape of a collider at the object's current scale, placed relative to the
/// object's origin. A large static box (a ground) comes as a grid of tiles when tiled is set:
/// ray and convex tests lose precision on shapes hundreds of metres wide.
ShapeBuild buildShape(const Collider& c, bool tiled = false);
/// The world transform of an object, without scale.
btTransform worldTransform(const SceneObject& o);
/// The body's world (centre of mass) transform, built if needed; null without a system.
btRigidBody* bulletBody(RigidBody& rb);
} // namespace detail

} // namespace platform
