/*
 * Converts between Euler degrees, axis-angle pairs and quaternions, and composes, blends and
 * applies the rotations. Angles are degrees outside and radians inside. The formulas assume unit
 * quaternions, so lookRotation and the near-parallel branch of slerp end in normalized.
 */
#include "platform/math.h"

namespace platform {
namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;

float wrap360(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) {
        d += 360.0f;
    }
    // Just under a full turn counts as 0, so rounding noise such as -0.0001 reads 0, not 359.9999;
    // -90 becomes 270.
    return d >= 359.9995f ? 0.0f : d;
}
} // namespace

// Applies b first, then a, so the order of the factors matters.
Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 operator*(Quat q, Vec3 v) {
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

Quat Quat::fromAxisAngle(Vec3 axis, float degrees) {
    Vec3 n = normalize(axis);
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::fromEuler(Vec3 d) {
    // Roll first, then pitch, then yaw: q = yaw * pitch * roll.
    return fromAxisAngle({0, 1, 0}, d.y) * fromAxisAngle({1, 0, 0}, d.x) *
           fromAxisAngle({0, 0, 1}, d.z);
}

Vec3 Quat::euler() const {
    // Inverse of yaw * pitch * roll for a right-handed Y-up frame.
    float sinPitch = 2.0f * (w * x - y * z);
    float pitch;
    float yaw;
    float roll;
    // Near straight up or down, yaw and roll turn about the same axis, so roll is set to 0 and yaw
    // carries both: (90, 30, 10) comes back as (90, 20, 0). The threshold also keeps asin's
    // argument in range.
    if (std::fabs(sinPitch) >= 0.99999f) {
        pitch = std::copysign(90.0f, sinPitch);
        yaw = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) * kRadToDeg;
        roll = 0;
    } else {
        pitch = std::asin(sinPitch) * kRadToDeg;
        yaw = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) * kRadToDeg;
        roll = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) * kRadToDeg;
    }
    return {wrap360(pitch), wrap360(yaw), wrap360(roll)};
}

Quat Quat::normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    if (l < 1e-9f) {
        return {};
    }
    return {x / l, y / l, z / l, w / l};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = normalize(forward);
    if (length(f) < 1e-6f) {
        return {};
    }
    Vec3 r = normalize(cross(up, f));
    if (length(r) < 1e-6f) {
        r = {1, 0, 0};
    }
    Vec3 u = cross(f, r);
    // Rotation matrix with columns r, u, f to quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch divides by a component well away from zero. A half turn about Y has trace -1,
    // takes the m11 branch with s = 4 and yields (0, 1, 0, 0).
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

float angleBetween(Quat a, Quat b) {
    // q and -q are the same rotation, hence the absolute value; the clamp keeps rounding above 1
    // from making acos return NaN.
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    d = d > 1.0f ? 1.0f : d;
    return 2.0f * std::acos(d) * kRadToDeg;
}

Quat slerp(Quat a, Quat b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // Negating b keeps its rotation but takes the shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Here sin(th) nears 0 and the division below would lose precision, so a straight blend stands
    // in.
    if (d > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
            .normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s;
    float wb = std::sin(t * th) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

} // namespace platform
