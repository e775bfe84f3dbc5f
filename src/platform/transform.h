#pragma once
#include "platform/math.h"

#include <cstdint>

namespace platform {

class SceneObject;

/// Position, rotation and scale of a scene object, local to its parent. World values are
/// computed through the parent chain on each call. Every change of the local values takes a
/// fresh stamp from one process-wide counter, so a reader can tell cheaply whether an object
/// (or anything above it) moved since it last looked.
class Transform {
  public:
    explicit Transform(SceneObject& owner) : m_owner(owner) {}

    SceneObject& object() const { return m_owner; }
    /// The parent's transform, or null for a root object.
    Transform* parent() const;

    Vec3 localPosition() const { return m_localPosition; }
    void setLocalPosition(Vec3 p) {
        m_localPosition = p;
        markChanged();
    }
    Quat localRotation() const { return m_localRotation; }
    void setLocalRotation(Quat q) {
        m_localRotation = q.normalized();
        markChanged();
    }
    Vec3 localScale() const { return m_localScale; }
    void setLocalScale(Vec3 s) {
        m_localScale = s;
        markChanged();
    }
    /// Local rotation as Euler degrees in 0..360.
    Vec3 localEulerAngles() const { return m_localRotation.euler(); }
    void setLocalEulerAngles(Vec3 degrees) {
        m_localRotation = Quat::fromEuler(degrees);
        markChanged();
    }

    /// The stamp of the last change of this transform's local values (0: never changed).
    std::uint64_t version() const { return m_version; }
    /// The newest stamp on the chain from this transform up to its root. It changes whenever
    /// this transform or an ancestor changes, or the object is moved under another parent.
    std::uint64_t chainVersion() const;
    /// Takes a fresh stamp without changing a value (the parent changed).
    void markChanged() {
        std::uint64_t before = m_version;
        m_version = ++s_lastVersion;
        if (m_watched && s_watcher) {
            s_watcher(*this, before);
        }
    }
    /// A watched transform calls the watcher on every change, with the stamp it had before, so
    /// a system that follows many objects hears which moved instead of looking at them all.
    /// One watcher at a time (the physics world); the flag stays with the transform.
    using Watcher = void (*)(Transform& changed, std::uint64_t previousVersion);
    static void setWatcher(Watcher w) { s_watcher = w; }
    static Watcher watcher() { return s_watcher; }
    void setWatched(bool watched) { m_watched = watched; }
    bool watched() const { return m_watched; }
    /// The newest stamp handed out so far.
    static std::uint64_t lastVersion() { return s_lastVersion; }

    /// World position, metres.
    Vec3 position() const;
    void setPosition(Vec3 world);
    /// World rotation.
    Quat rotation() const;
    void setRotation(Quat world);
    /// World rotation as Euler degrees in 0..360.
    Vec3 eulerAngles() const { return rotation().euler(); }
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::fromEuler(degrees)); }
    /// Product of the scales up the chain (rotations ignored, as for uniform scales).
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
    Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
    Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }

    /// A point from local to world space and back.
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    /// Direction from local to world space (rotation only).
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }

    void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
    /// Rotates by Euler degrees about the local axes.
    void rotate(Vec3 degrees) { setLocalRotation(m_localRotation * Quat::fromEuler(degrees)); }
    /// Rotates about a world axis through a world point.
    void rotateAround(Vec3 point, Vec3 axis, float degrees);
    /// Turns the forward axis towards a world point.
    void lookAt(Vec3 target, Vec3 up = {0, 1, 0});

  private:
    SceneObject& m_owner;
    Vec3 m_localPosition;
    Quat m_localRotation;
    Vec3 m_localScale{1, 1, 1};
    bool m_watched = false;
    std::uint64_t m_version = 0; // last: the physics world prefetches it alone
    // Single-threaded like the rest of the scene; 64 bits never wrap in practice.
    inline static std::uint64_t s_lastVersion = 0;
    inline static Watcher s_watcher = nullptr;
};

} // namespace platform
