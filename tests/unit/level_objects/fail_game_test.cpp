/*
 * Checks the static flag that a car raises when it hits an obstacle tagged "Enemy", first with
 * collisions built by hand and then with a real one from physics. The flag is shared by the whole
 * process, so each test clears it before it ends.
 */
#include "level_objects/fail_game.h"

#include "platform/physics.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;

namespace {

TEST(FailGame, OnlyAnObstacleTaggedEnemyCrashesTheCar) {
    testsupport::TestWorld world;
    FailGame::count = true; // left over from an earlier level
    platform::Scene& scene = world.loadSceneText(R"({"name":"T","objects":[
        {"name":"Car","layer":8,"components":[{"type":"BoxCollider"},{"type":"FailGame"}]},
        {"name":"Cone","tag":"Enemy","position":[5,0,0],"components":[{"type":"BoxCollider"}]},
        {"name":"LowerCone","tag":"enemy","position":[10,0,0],"components":[{"type":"BoxCollider"}]},
        {"name":"Wall","position":[15,0,0],"components":[{"type":"BoxCollider"}]}]})");
    world.stepFrames(1);
    EXPECT_FALSE(FailGame::count);

    FailGame& fail = *scene.findPath("/Car")->getComponent<FailGame>();
    auto hit = [&](std::string_view path) {
        platform::SceneObject* o = scene.findPath(path);
        // Fills in just the collider and the object that was hit, which is enough for the tag
        // check.
        platform::Collision c;
        c.collider = o->getComponent<platform::Collider>();
        c.object = o;
        fail.onCollisionBegin(c);
    };
    hit("/Wall");
    // Differs from Cone in the case of its tag alone, so the tag comparison has to be
    // case-sensitive.
    hit("/LowerCone");
    // Checked before the cone is hit, because a flag already raised would hide a false alarm.
    EXPECT_FALSE(FailGame::count);
    hit("/Cone");
    EXPECT_TRUE(FailGame::count);
    FailGame::count = false;
}

TEST(FailGame, DrivingIntoAnEnemyRaisesTheSignal) {
    testsupport::TestWorld world;
    platform::Scene& scene = world.loadSceneText(R"({"name":"T","objects":[
        {"name":"Car","layer":8,"position":[0,0,-5],"components":[{"type":"RigidBody","useGravity":false},
          {"type":"BoxCollider"},{"type":"FailGame"}]},
        {"name":"Barrier","tag":"Enemy","components":[{"type":"BoxCollider","size":[4,4,1]}]}]})");
    world.stepFrames(1);
    scene.findPath("/Car")->getComponent<platform::RigidBody>()->setVelocity({0, 0, 10});
    // The barrier's near face is at z = -0.5, less than 4.5 units ahead of the car's front, so at
    // 10 units a second the hit falls well within this time.
    world.runFor(1.0);
    EXPECT_TRUE(FailGame::count);
    FailGame::count = false;
}

} // namespace
