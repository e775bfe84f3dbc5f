// World and local transforms, and the change counter physics uses to skip objects that stayed.
#include "platform/scene_object.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
// gtest constructs the fixture anew for each test, so objects made in one test's world are not
// there in the next.
struct TransformTest : ::testing::Test {
    testsupport::TestWorld world{false};
};
} // namespace

TEST_F(TransformTest, WorldValuesComposeThroughTheParentChain) {
    SceneObject& parent = SceneObject::create("Parent");
    SceneObject& child = SceneObject::create("Child", &parent);
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setEulerAngles({0, 90, 0});
    child.transform().setLocalPosition({0, 0, 2}); // two metres along the parent's forward
    Vec3 p = child.transform().position();
    // A yaw of 90 degrees turns the parent's forward, local +z, to world +x, so (0, 0, 2) seen
    // from (10, 0, 0) lands on (12, 0, 0).
    EXPECT_NEAR(p.x, 12, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
    child.transform().setPosition({10, 5, 0});
    EXPECT_NEAR(child.transform().localPosition().y, 5, 1e-5);
    // From the child at (10, 5, 0) the point is (2, -5, 0) away; undoing the parent's yaw turns
    // that x of 2 into a z of 2.
    EXPECT_NEAR(child.transform().inverseTransformPoint({12, 0, 0}).z, 2, 1e-5);
}

TEST_F(TransformTest, ChangeCounterMovesWithEverySetterAndEveryAncestor) {
    SceneObject& parent = SceneObject::create("Parent");
    SceneObject& child = SceneObject::create("Child", &parent);
    SceneObject& other = SceneObject::create("Other");
    auto version = [&] { return child.transform().chainVersion(); };
    auto v = version();
    EXPECT_EQ(version(), v); // reading changes nothing
    child.transform().setLocalPosition({1, 0, 0});
    EXPECT_NE(version(), v);
    // The number is read again after each change, so that the next check answers for one setter
    // alone. The test asks only for a difference, not for a direction or a step size.
    v = version();
    child.transform().setLocalRotation(Quat::fromEuler({0, 30, 0}));
    EXPECT_NE(version(), v);
    v = version();
    child.transform().setLocalScale({2, 2, 2});
    EXPECT_NE(version(), v);
    v = version();
    parent.transform().setPosition({0, 3, 0});
    EXPECT_NE(version(), v);
    v = version();
    other.transform().setPosition({5, 0, 0});
    EXPECT_EQ(version(), v); // an unrelated object moving is not this one moving
    child.setParent(&other, false);
    EXPECT_NE(version(), v);
}
