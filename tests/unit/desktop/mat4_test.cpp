/*
 * Checks the matrix builders against the quaternion type and against points whose results can be
 * worked out by hand. Points pass through a rotation, a translate-rotate-scale, a camera view or a
 * perspective projection, and expectNear compares the result axis by axis.
 */
#include "app/desktop/mat4.h"

#include <gtest/gtest.h>

namespace {

using carpark::desktop::Mat4;
using platform::Quat;
using platform::Vec3;

void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Mat4, RotationAgreesWithTheQuaternion) {
    Quat q = Quat::fromEuler({20, 130, -15});
    for (Vec3 v : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0.3f, -2, 5}}) {
        expectNear(Mat4::rotation(q).transformPoint(v), q * v);
    }
    Mat4 m = Mat4::trs({1, 2, 3}, q, {2, 3, 4});
    // The order is scale, then turn, then move: (1, 1, 1) becomes (2, 3, 4), q turns that, and (1,
    // 2, 3) is added last.
    expectNear(m.transformPoint({1, 1, 1}), Vec3{1, 2, 3} + q * Vec3{2, 3, 4});
}

TEST(Mat4, ViewPutsTheCameraForwardDownMinusZ) {
    // A camera turned to look along world +X, standing at (5, 1, 0).
    Quat look = Quat::fromEuler({0, 90, 0});
    Mat4 view = Mat4::view({5, 1, 0}, look);
    expectNear(view.transformPoint({5, 1, 0}), {0, 0, 0});
    // The camera's own forward is +Z but view space looks down -Z, so only z changes sign: 3 ahead
    // gives z = -3, while 2 to the side stays x = 2.
    expectNear(view.transformPoint(Vec3{5, 1, 0} + look * Vec3{0, 0, 3}), {0, 0, -3});
    expectNear(view.transformPoint(Vec3{5, 1, 0} + look * Vec3{2, 0, 0}), {2, 0, 0});
    expectNear(view.transformPoint({5, 3, 0}), {0, 2, 0});
}

TEST(Mat4, PerspectiveMapsTheClipPlanesToTheDepthRange) {
    Mat4 p = Mat4::perspective(60, 16.0f / 9.0f, 0.5f, 100);
    expectNear(p.project({0, 0, -0.5f}), {0, 0, -1}, 1e-3f);
    expectNear(p.project({0, 0, -100}), {0, 0, 1}, 1e-3f);
    // A point on the upper edge of a 60 degree view at distance 10.
    float edge = 10 * std::tan(30 * 3.14159265f / 180);
    EXPECT_NEAR(p.project({0, edge, -10}).y, 1.0f, 1e-3f);
}

} // namespace
