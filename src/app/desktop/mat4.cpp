/*
 * Builds the matrices that take a point from an object's own space through the world and the
 * camera into clip space, and applies them. Vectors are columns, so in a product the right-hand
 * matrix acts first. A new Mat4 is the identity, so a builder writes only the cells that differ;
 * perspective clears it first.
 */
#include "app/desktop/mat4.h"

#include <cmath>

namespace carpark::desktop {

using platform::Quat;
using platform::Vec3;

Mat4 Mat4::translation(Vec3 t) {
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

Mat4 Mat4::scaling(Vec3 s) {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
}

Mat4 Mat4::rotation(Quat q) {
    // Columns are the images of the unit axes, so this agrees with Quat * Vec3 by construction.
    Vec3 cx = q * Vec3{1, 0, 0};
    Vec3 cy = q * Vec3{0, 1, 0};
    Vec3 cz = q * Vec3{0, 0, 1};
    Mat4 r;
    r.at(0, 0) = cx.x;
    r.at(1, 0) = cx.y;
    r.at(2, 0) = cx.z;
    r.at(0, 1) = cy.x;
    r.at(1, 1) = cy.y;
    r.at(2, 1) = cy.z;
    r.at(0, 2) = cz.x;
    r.at(1, 2) = cz.y;
    r.at(2, 2) = cz.z;
    return r;
}

Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
    Mat4 r = rotation(q);
    // Scaling the columns equals rotation * scaling without a full product: s.x stretches only the
    // image of the local X axis.
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) *= s.x;
        r.at(row, 1) *= s.y;
        r.at(row, 2) *= s.z;
    }
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

Mat4 Mat4::perspective(float fovYDegrees, float aspect, float nearClip, float farClip) {
    float f = 1.0f / std::tan(fovYDegrees * 3.14159265f / 360.0f);
    Mat4 r;
    // The identity's 1 in the last cell must go, since w has to be -z alone.
    r.m.fill(0);
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    // View z = -nearClip gives -1 after the division by w and z = -farClip gives +1; the two
    // distances must differ.
    r.at(2, 2) = (farClip + nearClip) / (nearClip - farClip);
    r.at(2, 3) = 2 * farClip * nearClip / (nearClip - farClip);
    r.at(3, 2) = -1;
    return r;
}

Mat4 Mat4::orthographic(float left, float right, float bottom, float top, float nearClip,
                        float farClip) {
    Mat4 r;
    r.at(0, 0) = 2 / (right - left);
    r.at(1, 1) = 2 / (top - bottom);
    r.at(2, 2) = -2 / (farClip - nearClip);
    r.at(0, 3) = -(right + left) / (right - left);
    r.at(1, 3) = -(top + bottom) / (top - bottom);
    r.at(2, 3) = -(farClip + nearClip) / (farClip - nearClip);
    return r;
}

Mat4 Mat4::view(Vec3 position, Quat rotation) {
    // Inverse of the camera's world transform, then Z flipped: world forward becomes view -Z.
    Mat4 inv = Mat4::rotation(rotation.inverse()) * Mat4::translation(-position);
    // For an unrotated camera at (0, 0, -5), the world origin moves to z = 5 and the flip makes it
    // -5, in front of the camera.
    return Mat4::scaling({1, 1, -1}) * inv;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float s = 0;
            for (int k = 0; k < 4; ++k) {
                s += a.at(row, k) * b.at(k, col);
            }
            r.at(row, col) = s;
        }
    }
    return r;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
    // Takes w as 1 and ignores the bottom row, so a perspective matrix needs project instead.
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

Vec3 Mat4::project(Vec3 p) const {
    Vec3 v = transformPoint(p);
    float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    // A w near zero returns the point undivided. Behind a perspective camera w is negative, so x
    // and y come out mirrored.
    return std::fabs(w) > 1e-12f ? v / w : v;
}

} // namespace carpark::desktop
