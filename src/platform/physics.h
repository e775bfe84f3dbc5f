#pragma once
// Rigid bodies and colliders on Bullet. Events are collected after each step and dispatched in a
// stable order to the components of both objects (docs/frame_order.md).
#include "platform/component.h"
#include "platform/engine_system.h"
#include "platform/math.h"
#include "platform/reflection.h"

#include <memory>

namespace platform {

class RigidBody;

/// Base of the collider shapes. A disabled collider, or one on an inactive object, reports
/// nothing and collides with nothing; disabling one inside a trigger reports no exit, and
/// enabling it again while it overlaps reports one enter. Size, centre and the object's scale
/// are read when the collider is built (on enable, or when its object's scale changes).
class Collider : public Component {
  public:
    Collider();
    ~Collider() override;
    static void describe(TypeBuilder<Collider>& t);
    bool isTrigger = false;
    Vec3 center;
    /// The rigid body this collider moves with (its own or an ancestor's), or null for static.
    RigidBody* attachedRigidBody() const;
    /// Rebuild after changing size, centre or the trigger flag from code.
    void refresh();
    /// Whether the collider takes part (the component's enabled flag).
    bool colliderEnabled() const { return enabled(); }

    void onEnable() override;
    void onDisable() override;
    struct Impl;
    Impl* impl() const { return m_impl.get(); }

  protected:
    std::unique_ptr<Impl> m_impl;
    friend class PhysicsSystem;
};

class BoxCollider : public Collider {
  public:
    static void describe(TypeBuilder<BoxCollider>& t);
    Vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
  public:
    static void describe(TypeBuilder<SphereCollider>& t);
    float radius = 0.5f;
};

/// Capsule along an axis of the object (0 X, 1 Y, 2 Z).
class CapsuleCollider : public Collider {
  public:
    static void describe(TypeBuilder<CapsuleCollider>& t);
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
};

class RigidBody : public Component {
  public:
    RigidBody();
    ~RigidBody() override;
    static void describe(TypeBuilder<RigidBody>& t);
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    /// Centre of mass offset in local space (cars sit it low so they do not tip).
    Vec3 centerOfMass;

    /// A kinematic body is moved only by its transform and stops where it is.
    bool isKinematic() const { return m_kinematic; }
    void setKinematic(bool kinematic);
    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;
    void setAngularVelocity(Vec3 v);
    void addForce(Vec3 force);
    /// Teleports the body to its transform now. Not needed after moving the transform: the
    /// next step notices the move and does the same.
    void syncFromTransform();

    void onEnable() override;
    void onDisable() override;
    struct Impl;
    Impl* impl() const { return m_impl.get(); }

  private:
    bool m_kinematic = false;
    Vec3 m_pendingVelocity; // set before the body is built
    std::unique_ptr<Impl> m_impl;
    friend class PhysicsSystem;
    friend TypeBuilder<RigidBody>;
};

/// What a collision-begin event reports. Valid during the call only.
struct Collision {
    Collider* collider = nullptr;   // the other collider
    SceneObject* object = nullptr;  // the other collider's object
    RigidBody* rigidBody = nullptr; // the other collider's attached body, or null
    Vec3 point;                     // a contact point, world space
    Vec3 relativeVelocity;          // the other's velocity minus this one's, before the step
};

/// The normal's y from which a face counts as ground: level ground and slopes up to about 45
/// degrees.
inline constexpr float kGroundFaceNormalY = 0.7f;

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

/// The physics world of the running engine.
class PhysicsSystem : public EngineSystem {
  public:
    PhysicsSystem();
    ~PhysicsSystem() override;
    static PhysicsSystem* current();

    /// Whether layers a and b (0..31) collide; all pairs do by default.
    void setLayerCollision(int a, int b, bool collide);
    bool layersCollide(int a, int b) const;
    void setGravity(Vec3 g);
    /// Nearest non-trigger hit along a ray within maxDistance, on a layer in layerMask and
    /// not on the colliders of ignore (a car sensing round itself).
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                 unsigned layerMask = 0xffffffffu, const RigidBody* ignore = nullptr) const;
    /// As raycast, but faces turned up (their normal's y at least groundNormalY: the ground, a
    /// ramp's top, a step's tread) do not stop the ray, so what stands behind them is found.
    bool raycastPastGround(Vec3 origin, Vec3 direction, float maxDistance, float groundNormalY,
                           RaycastHit& hit, unsigned layerMask = 0xffffffffu,
                           const RigidBody* ignore = nullptr) const;

    void physicsStep(float dt) override;
    /// Applies the scene's "physics" section: {"ignore": [[a, b], ...]} layer pairs that do
    /// not collide. Every other pair collides.
    void sceneActivated(Scene& scene) override;
    struct Impl;
    Impl& impl() { return *m_impl; }

  private:
    std::unique_ptr<Impl> m_impl;
};

/// Registers RigidBody, BoxCollider, SphereCollider and CapsuleCollider.
void registerPhysicsTypes();

} // namespace platform
