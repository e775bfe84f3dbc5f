/*
 * Checks that Euler angles in degrees survive the trip through a quaternion as the same rotation,
 * and that a 90 degree yaw turns +z to +x.
 */
#include "platform/math.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Math, EulerRoundTripsThroughQuaternions) {
    const Vec3 cases[] = {{0, 0, 0}, {0, 90, 0}, {10, 200, 30}, {45, 315, 0}, {350, 10, 5}};
    for (Vec3 e : cases) {
        Quat q = Quat::fromEuler(e);
        Quat again = Quat::fromEuler(q.euler());
        for (Vec3 axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
            // Compares rotated axes, not angles, because different Euler triples can describe one
            // rotation.
            EXPECT_LT(distance(q * axis, again * axis), 1e-4f) << e.x << " " << e.y << " " << e.z;
        }
    }
}

TEST(Math, YawTurnsForwardTowardsPositiveX) {
    Vec3 f = Quat::fromEuler({0, 90, 0}) * Vec3{0, 0, 1};
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);
    Quat look = Quat::lookRotation({1, 0, 0});
    EXPECT_NEAR(look.euler().y, 90, 1e-3);
}
