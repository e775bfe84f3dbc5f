// Colliders and rigid bodies: their shapes, their fields, and what switching them on and off
// or driving them from code tells the world.
#include "platform/physics.h"

#include "platform/detail/physics_internal.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <new>

namespace platform {

namespace {

// The slot pools follow the scene objects' pools (handle.cpp): off under a sanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSlotsPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSlotsPooled = false;
#else
constexpr bool kSlotsPooled = true;
#endif
#else
constexpr bool kSlotsPooled = true;
#endif

/// Free lists of one block size each, carved from 64 KiB slabs that are never given back.
class SlotPools {
  public:
    // Pops the head of the list for this size, carving a new slab only when the list is empty. The
    // slot is raw memory: the caller constructs the object in it.
    void* take(std::size_t size) {
        Pool& p = poolOf(size);
        if (!p.free) {
            refill(p);
        }
        Block* b = p.free;
        p.free = b->next;
        return b;
    }
    // The size must round to the same block size as the one given to take, or the slot joins
    // another pool's list. The object must already be destroyed, since the link overwrites its
    // first bytes.
    void give(void* ptr, std::size_t size) {
        Pool& p = poolOf(size);
        auto* b = static_cast<Block*>(ptr);
        b->next = p.free;
        p.free = b;
    }

  private:
    static constexpr std::size_t kSlabBytes = 64 * 1024;
    // The link lives inside the free slot itself, so a slot in use carries no header.
    struct Block {
        Block* next;
    };
    struct Pool {
        std::size_t blockBytes = 0;
        Block* free = nullptr;
    };
    // One per Bullet type kept here; a handful at most.
    Pool m_pools[4];

    Pool& poolOf(std::size_t size) {
        // Rounds up to a multiple of 16: 200 becomes 208, and 208 stays. Sizes that round alike
        // share a pool.
        std::size_t bytes = (size + 15) / 16 * 16; // Bullet's types want 16-byte alignment
        // Pools are claimed in order, first come first served, so the first one with blockBytes 0
        // ends the search and takes on this size for good.
        for (Pool& p : m_pools) {
            if (p.blockBytes == bytes || p.blockBytes == 0) {
                p.blockBytes = bytes;
                return p;
            }
        }
        assert(false && "more Bullet object sizes than slot pools");
        // Still stops a build in which the assert is compiled out, where the function would
        // otherwise run off its end without a pool to return.
        std::abort();
    }
    // Linked in address order, so objects made one after another lie side by side.
    static void refill(Pool& p) {
        auto* slab = static_cast<unsigned char*>(::operator new (kSlabBytes, std::align_val_t{16}));
        // Blocks of 208 bytes give 315 slots, and the last 16 bytes of the slab stay unused.
        std::size_t count = kSlabBytes / p.blockBytes;
        Block* head = p.free;
        // Runs from the last slot to the first, because each push becomes the new head; the lowest
        // address is pushed last and handed out first.
        for (std::size_t i = count; i-- > 0;) {
            auto* b = reinterpret_cast<Block*>(slab + i * p.blockBytes);
            b->next = head;
            head = b;
        }
        p.free = head;
    }
};

SlotPools& slotPools() {
    // Never destroyed: components may free their Bullet objects during the program's exit.
    static SlotPools* p = new SlotPools();
    return *p;
}

} // namespace

// ---- shapes ------------------------------------------------------------------------------

namespace detail {

// Only reports the build's choice; takeBulletSlot and giveBulletSlot use the pools without
// consulting it.
bool bulletSlotsPooled() {
    return kSlotsPooled;
}
void* takeBulletSlot(std::size_t size) {
    return slotPools().take(size);
}
void giveBulletSlot(void* p, std::size_t size) {
    slotPools().give(p, size);
}

// Leaves the scale out, as a btTransform here carries only rotation and position; buildShape works
// the scale into the shape's dimensions instead.
btTransform worldTransform(const SceneObject& o) {
    Vec3 p, s;
    Quat q;
    worldPose(o, p, q, s);
    return btTransform(toBt(q), toBt(p));
}

// Picks the shape by the collider's dynamic type and bakes in the object's world scale, so a later
// change of scale or size needs a new build. The centre offset goes into local and not into the
// shape.
ShapeBuild buildShape(const Collider& c, bool tiled) {
    Vec3 p, s;
    Quat q;
    worldPose(c.object(), p, q, s);
    // Mirrored objects have negative scale, but extents and radii must be positive.
    s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    ShapeBuild out;
    out.local.setIdentity();
    out.local.setOrigin(toBt(scale(c.center, s)));
    // Keeps a flat or zero-sized collider from becoming a degenerate shape: a box with size.y 0
    // gets a half height of 0.001.
    auto positive = [](float v) { return std::max(v, 0.001f); };
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        Vec3 half = scale(box->size, s) * 0.5f;
        btVector3 extents(positive(half.x), positive(half.y), positive(half.z));
        constexpr float kTile = 25.0f; // half size of a ground tile, metres
        // A 200 by 60 ground has half extents 100 and 30, so nx = 4 and nz = 2. The tiles then
        // have half sizes 25 and 15, with centres at x -75, -25, 25, 75 and z -15, 15.
        int nx = static_cast<int>(std::ceil(extents.x() / kTile));
        int nz = static_cast<int>(std::ceil(extents.z() / kTile));
        // A box that fits one tile gains nothing from a grid, and one needing more than 40000
        // tiles stays a single box to bound the memory used.
        if (tiled && (nx > 1 || nz > 1) && nx * nz <= 40000) {
            btVector3 tileHalf(extents.x() / static_cast<btScalar>(nx), extents.y(),
                               extents.z() / static_cast<btScalar>(nz));
            // All grid cells share this one box. The compound keeps only raw pointers to its
            // children, so tile must live as long as shape does.
            out.tile = std::make_unique<btBoxShape>(tileHalf);
            auto grid = std::make_unique<btCompoundShape>(true, nx * nz);
            for (int i = 0; i < nx; ++i) {
                for (int k = 0; k < nz; ++k) {
                    btTransform at = btTransform::getIdentity();
                    at.setOrigin(
                        btVector3(-extents.x() + tileHalf.x() * static_cast<btScalar>(2 * i + 1), 0,
                                  -extents.z() + tileHalf.z() * static_cast<btScalar>(2 * k + 1)));
                    grid->addChildShape(at, out.tile.get());
                }
            }
            out.shape = std::move(grid);
        } else {
            out.shape = std::make_unique<btBoxShape>(extents);
        }
    } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
        // A Bullet sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale
        // (1, 3, 2) becomes 1.5.
        float k = std::max({s.x, s.y, s.z});
        out.shape = std::make_unique<btSphereShape>(positive(sphere->radius * k));
    } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
        // Out-of-range directions fall to the nearest axis: -1 acts as X and 7 as Z.
        int axis = std::clamp(cap->direction, 0, 2);
        float along = axis == 0 ? s.x : (axis == 1 ? s.y : s.z);
        float across =
            axis == 0 ? std::max(s.y, s.z) : (axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
        float r = positive(cap->radius * across);
        // Height counts the end caps; the cylinder part is what is left.
        float mid = std::max(cap->height * along - 2 * r, 0.0f);
        // Bullet takes the cylinder length without the caps. At scale 1, radius 0.5 with height 2
        // gives mid 1; height 0.8 gives mid 0, which leaves a sphere of radius 0.5.
        if (axis == 0) {
            out.shape = std::make_unique<btCapsuleShapeX>(r, mid);
        } else if (axis == 1) {
            out.shape = std::make_unique<btCapsuleShape>(r, mid);
        } else {
            out.shape = std::make_unique<btCapsuleShapeZ>(r, mid);
        }
    } else {
        // A collider type without a shape of its own takes part as a small sphere.
        out.shape = std::make_unique<btSphereShape>(0.01f);
    }
    return out;
}

// Pending changes are only flagged until a rebuild, so this rebuilds before it looks at inWorld.
// Callers must handle null: no physics running, an inactive body, or one that the rebuild left out
// of the world.
btRigidBody* bulletBody(RigidBody& rb) {
    PhysicsSystem::Impl* impl = runningPhysics();
    if (!impl || !rb.isActiveAndEnabled()) {
        return nullptr;
    }
    impl->rebuild();
    return rb.impl()->inWorld ? rb.impl()->body.get() : nullptr;
}

} // namespace detail

// ---- colliders ---------------------------------------------------------------------------

Collider::Collider() : m_impl(std::make_unique<Impl>()) {}

Collider::~Collider() {
    if (PhysicsSystem::Impl* impl = runningPhysics()) {
        impl->unlistCollider(*this);
        impl->structureDirty = true;
        impl->removeStandalone(*this);
        impl->dropPairsOf(*this);
        // Still attached to a body, so the rebuild happens now and not later: m_impl is freed as
        // soon as this destructor ends. After onDisable has detached the collider, owner is null
        // and this is skipped.
        if (m_impl->owner) {
            m_impl->owner->impl()->dirty = true;
            impl->structureDirty = true;
            impl->rebuild();
        }
    }
}

// The casts turn pointers to Collider's members into pointers to T's members, so each shape type
// can list the inherited fields through its own builder.
template <class T> static void describeCollider(TypeBuilder<T>& t) {
    t.field("isTrigger", static_cast<bool T::*>(&Collider::isTrigger))
        .field("center", static_cast<Vec3 T::*>(&Collider::center));
}

void Collider::describe(TypeBuilder<Collider>& t) {
    describeCollider(t);
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    describeCollider(t);
    t.field("size", &BoxCollider::size);
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    describeCollider(t);
    t.nonNegative("radius", &SphereCollider::radius);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
    describeCollider(t);
    t.nonNegative("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction);
}

RigidBody* Collider::attachedRigidBody() const {
    return PhysicsSystem::Impl::findBody(*this);
}

// Builds nothing itself; it lists the collider and leaves the shape work to a later rebuild.
void Collider::onEnable() {
    if (PhysicsSystem::Impl* impl = runningPhysics()) {
        impl->listCollider(*this);
        impl->structureDirty = true;
    }
}

void Collider::onDisable() {
    PhysicsSystem::Impl* impl = runningPhysics();
    if (!impl) {
        return;
    }
    impl->unlistCollider(*this);
    impl->removeStandalone(*this);
    // Leaving silently: a collider switched off inside a trigger reports no exit.
    impl->dropPairsOf(*this);
    // The owner needs its own dirty flag as well as the world's structureDirty, since its shape
    // has to lose this collider.
    if (RigidBody* owner = m_impl->owner) {
        m_impl->owner = nullptr;
        owner->impl()->dirty = true;
    }
    impl->structureDirty = true;
}

// Unlike onDisable, this keeps the collider listed, its owner linked and its pairs in place. A
// disabled collider needs no refresh, because its fields are read again on enable.
void Collider::refresh() {
    PhysicsSystem::Impl* impl = runningPhysics();
    if (!impl || !isActiveAndEnabled()) {
        return;
    }
    impl->removeStandalone(*this);
    if (RigidBody* owner = m_impl->owner) {
        owner->impl()->dirty = true;
    }
    impl->structureDirty = true;
}

// ---- rigid bodies ------------------------------------------------------------------------

RigidBody::RigidBody() : m_impl(std::make_unique<Impl>()) {}

RigidBody::~RigidBody() {
    if (PhysicsSystem::Impl* impl = runningPhysics()) {
        impl->unlistBody(*this);
        impl->removeBody(*this);
        impl->structureDirty = true;
    }
}

// isKinematic is bound to m_kinematic directly, so setting it through the field skips the velocity
// reset and rebuild in setKinematic.
void RigidBody::describe(TypeBuilder<RigidBody>& t) {
    t.positive("mass", &RigidBody::mass)
        .field("drag", &RigidBody::drag)
        .field("angularDrag", &RigidBody::angularDrag)
        .field("useGravity", &RigidBody::useGravity)
        .field("centerOfMass", &RigidBody::centerOfMass)
        .field("isKinematic", &RigidBody::m_kinematic);
}

void RigidBody::onEnable() {
    if (PhysicsSystem::Impl* impl = runningPhysics()) {
        impl->listBody(*this);
        m_impl->dirty = true;
        impl->structureDirty = true;
    }
}

void RigidBody::onDisable() {
    if (PhysicsSystem::Impl* impl = runningPhysics()) {
        impl->unlistBody(*this);
        impl->removeBody(*this);
        // Unlinks the colliders before the list is cleared, so that none of them later marks this
        // body dirty through a stale owner.
        for (Collider* c : m_impl->entry.colliders) {
            c->impl()->owner = nullptr;
        }
        m_impl->entry.colliders.clear();
        impl->structureDirty = true;
    }
}

void RigidBody::setKinematic(bool kinematic) {
    if (m_kinematic == kinematic) {
        return;
    }
    m_kinematic = kinematic;
    // Has to go to the Bullet body directly, because setVelocity ignores calls once m_kinematic is
    // set.
    if (m_impl->body && kinematic) {
        m_impl->body->setLinearVelocity(btVector3(0, 0, 0));
        m_impl->body->setAngularVelocity(btVector3(0, 0, 0));
    }
    PhysicsSystem::Impl* impl = runningPhysics();
    if (impl && m_impl->inWorld) {
        m_impl->dirty = true;
        impl->structureDirty = true;
        // Rebuilds at once, so a body in the world has already switched mode when the call
        // returns.
        impl->rebuild();
    }
}

Vec3 RigidBody::velocity() const {
    return m_impl->body ? detail::fromBt(m_impl->body->getLinearVelocity()) : m_pendingVelocity;
}

void RigidBody::setVelocity(Vec3 v) {
    if (m_kinematic) {
        return;
    }
    if (m_impl->body) {
        m_impl->body->setLinearVelocity(detail::toBt(v));
        // A sleeping Bullet body is not moved by the step, so without waking it the new velocity
        // would have no effect.
        m_impl->body->activate(true);
        if (PhysicsSystem::Impl* impl = runningPhysics()) {
            impl->noteWoken(*this);
        }
    } else {
        m_pendingVelocity = v;
    }
}

Vec3 RigidBody::angularVelocity() const {
    return m_impl->body ? detail::fromBt(m_impl->body->getAngularVelocity()) : Vec3{};
}

// Unlike setVelocity, nothing is kept for later: before the body is built the call does nothing,
// and angularVelocity reads zero.
void RigidBody::setAngularVelocity(Vec3 v) {
    if (m_impl->body && !m_kinematic) {
        m_impl->body->setAngularVelocity(detail::toBt(v));
        m_impl->body->activate(true);
        if (PhysicsSystem::Impl* impl = runningPhysics()) {
            impl->noteWoken(*this);
        }
    }
}

// Acts through the centre of mass, so it adds no spin. Without a built body the force is dropped.
void RigidBody::addForce(Vec3 force) {
    if (m_impl->body && !m_kinematic) {
        m_impl->body->applyCentralForce(detail::toBt(force));
        m_impl->body->activate(true);
        if (PhysicsSystem::Impl* impl = runningPhysics()) {
            impl->noteWoken(*this);
        }
    }
}

void RigidBody::syncFromTransform() {
    PhysicsSystem::Impl* impl = runningPhysics();
    if (!impl || !m_impl->inWorld) {
        return;
    }
    Vec3 p, s;
    Quat q;
    worldPose(object(), p, q, s);
    // Bullet places a body by its centre of mass, not the object's origin: an unrotated object at
    // (10, 0, 0) with an offset of (0, -0.3, 0) puts the body at (10, -0.3, 0).
    btTransform t = btTransform(detail::toBt(q), detail::toBt(p)) * m_impl->comOffset;
    m_impl->body->setWorldTransform(t);
    // Set along with the world transform, or Bullet could still report a pose interpolated from
    // the old place.
    m_impl->body->setInterpolationWorldTransform(t);
    // Moves the broadphase box too, so queries made before the next step find the body at its new
    // place.
    impl->world.updateSingleAabb(m_impl->body.get());
    m_impl->body->activate(true);
    impl->noteWoken(*this);
    // Records the pose and version just applied, so the next step does not take this same move for
    // a new one.
    m_impl->lastPosition = p;
    m_impl->lastRotation = q;
    m_impl->lastVersion = transform().chainVersion();
}

void registerPhysicsTypes() {
    TypeRegistry::registerComponent<RigidBody>("RigidBody");
    TypeRegistry::registerComponent<BoxCollider>("BoxCollider");
    TypeRegistry::registerComponent<SphereCollider>("SphereCollider");
    TypeRegistry::registerComponent<CapsuleCollider>("CapsuleCollider");
}

} // namespace platform
