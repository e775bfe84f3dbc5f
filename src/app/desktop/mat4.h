#pragma once
// Column-major 4x4 matrices for drawing. World space is Y up, Z forward, X right; view space
// follows OpenGL (the camera looks down -Z), so the view matrix flips Z.
#include "platform/math.h"

#include <array>

namespace carpark::desktop {

struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& at(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
    float at(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
    const float* data() const { return m.data(); }

    static Mat4 identity() { return {}; }
    static Mat4 translation(platform::Vec3 t);
    static Mat4 scaling(platform::Vec3 s);
    static Mat4 rotation(platform::Quat q);
    /// Translation * rotation * scale.
    static Mat4 trs(platform::Vec3 t, platform::Quat q, platform::Vec3 s);
    /// fovY in degrees; maps view-space -Z into the clip volume.
    static Mat4 perspective(float fovYDegrees, float aspect, float nearClip, float farClip);
    static Mat4 orthographic(float left, float right, float bottom, float top, float nearClip,
                             float farClip);
    /// The view matrix of a camera at position with rotation (its forward is world +Z rotated).
    static Mat4 view(platform::Vec3 position, platform::Quat rotation);

    friend Mat4 operator*(const Mat4& a, const Mat4& b);
    platform::Vec3 transformPoint(platform::Vec3 p) const;
    /// The full projective transform: x, y, z divided by w.
    platform::Vec3 project(platform::Vec3 p) const;
};

} // namespace carpark::desktop
