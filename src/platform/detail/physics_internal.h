#pragma once
// What the physics files share beyond the Bullet side: the running world, and the two look-ups
// every part of it makes. Included by the physics*.cpp files only.
#include "platform/detail/bullet_world.h"
#include "platform/scene_object.h"
#include "platform/transform.h"

namespace platform {

/// The running physics world, or null when there is none.
PhysicsSystem::Impl* runningPhysics();

inline detail::BulletEntry* entryOf(const btCollisionObject* o) {
    return o ? static_cast<detail::BulletEntry*>(o->getUserPointer()) : nullptr;
}

/// World position, rotation and scale in one walk up the parent chain (the same composition as
/// Transform: parent rotation * (parent scale * local position) + parent position).
inline void worldPose(const SceneObject& o, Vec3& p, Quat& q, Vec3& s) {
    const SceneObject* chain[32];
    int n = 0;
    for (const SceneObject* at = &o; at && n < 32; at = at->parent()) {
        chain[n++] = at;
    }
    p = {};
    q = {};
    s = {1, 1, 1};
    for (int i = n - 1; i >= 0; --i) {
        const Transform& t = chain[i]->transform();
        p = q * scale(s, t.localPosition()) + p;
        q = (q * t.localRotation()).normalized();
        s = scale(s, t.localScale());
    }
}

} // namespace platform
