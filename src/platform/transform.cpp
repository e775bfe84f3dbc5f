/*
 * Converts between local and world space by walking the parent chain on each call, with nothing
 * cached. Reads apply a level's scale, then its rotation, then its offset before going up to the
 * parent. Setters bring the world value into the parent's space, store it as the local one and
 * take a fresh stamp through markChanged.
 */
#include "platform/transform.h"

#include "platform/scene_object.h"

namespace platform {

Transform* Transform::parent() const {
    SceneObject* p = m_owner.parent();
    return p ? &p->transform() : nullptr;
}

std::uint64_t Transform::chainVersion() const {
    // Stamps only grow, so the newest one up the chain moves whenever any link changes.
    std::uint64_t newest = m_version;
    // Stamps of 5 here, 9 on the parent and 2 on the root give 9.
    for (const Transform* p = parent(); p; p = p->parent()) {
        newest = p->m_version > newest ? p->m_version : newest;
    }
    return newest;
}

Vec3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->transformPoint(m_localPosition) : m_localPosition;
}

void Transform::setPosition(Vec3 world) {
    const Transform* p = parent();
    m_localPosition = p ? p->inverseTransformPoint(world) : world;
    markChanged();
}

Quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? (p->rotation() * m_localRotation).normalized() : m_localRotation;
}

void Transform::setRotation(Quat world) {
    const Transform* p = parent();
    // The inverse goes on the left because rotation() multiplies with the parent on the left.
    m_localRotation = (p ? p->rotation().inverse() * world : world).normalized();
    markChanged();
}

Vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? platform::scale(p->lossyScale(), m_localScale) : m_localScale;
}

Vec3 Transform::transformPoint(Vec3 local) const {
    Vec3 v = m_localRotation * platform::scale(local, m_localScale) + m_localPosition;
    const Transform* p = parent();
    return p ? p->transformPoint(v) : v;
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    const Transform* p = parent();
    Vec3 v = p ? p->inverseTransformPoint(world) : world;
    v = m_localRotation.inverse() * (v - m_localPosition);
    // An axis scaled to 0 cannot be undone, so its coordinate becomes 0 instead of infinity.
    auto safeDiv = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {safeDiv(v.x, m_localScale.x), safeDiv(v.y, m_localScale.y),
            safeDiv(v.z, m_localScale.z)};
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
    Quat q = Quat::fromAxisAngle(axis, degrees);
    // Half a turn about y through the origin takes (2, 0, 0) to (-2, 0, 0).
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::lookAt(Vec3 target, Vec3 up) {
    Vec3 dir = target - position();
    // A target at the transform's own position gives no direction, so the rotation stays.
    if (length(dir) > 1e-6f) {
        setRotation(Quat::lookRotation(dir, up));
    }
}

} // namespace platform
