#include "level_objects/parking.h"

#include "level/gameplay_new.h"
#include "level_objects/checkpoint.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;

namespace {

const char* kScene = R"({"name":"Bay","objects":[
  {"name":"Bay","components":[{"type":"BoxCollider","isTrigger":true,"size":[3,2,5],"enabled":false},{"type":"Parking"}]},
  {"name":"Car","layer":8,"position":[0,0,-10],"components":[{"type":"RigidBody","useGravity":false},{"type":"BoxCollider","size":[1,1,2]}]},
  {"name":"Traffic","layer":3,"position":[10,0,0],"components":[{"type":"BoxCollider"}]}
]})";

class ParkingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Parking::count = false;
        Checkpoint::count = 0;
        GameplayNew::chkpoint = 3;
        scene = &world.loadSceneText(kScene);
    }
    void TearDown() override {
        Checkpoint::count = 0;
        GameplayNew::chkpoint = 0;
        Parking::count = false;
    }
    bool bayOpen() {
        return scene->findPath("/Bay")->getComponent<platform::BoxCollider>()->enabled();
    }
    Parking& bay() { return *scene->findPath("/Bay")->getComponent<Parking>(); }
    platform::Collider& collider(std::string_view p) {
        return *scene->findPath(p)->getComponent<platform::Collider>();
    }

    testsupport::TestWorld world;
    platform::Scene* scene = nullptr;
};

TEST_F(ParkingTest, OpensInTheFirstFrameTheGatesAreAllPassedAndStaysOpen) {
    for (int passed = 0; passed < 3; ++passed) {
        Checkpoint::count = passed;
        world.stepFrames(1);
        EXPECT_FALSE(bayOpen()) << passed;
    }
    Checkpoint::count = 3;
    world.stepFrames(1);
    EXPECT_TRUE(bayOpen());
    Checkpoint::count = 1;
    world.stepFrames(1);
    EXPECT_TRUE(bayOpen());
}

TEST_F(ParkingTest, ALevelWithoutGatesOpensAtOnce) {
    GameplayNew::chkpoint = 0;
    world.stepFrames(1);
    EXPECT_TRUE(bayOpen());
}

TEST_F(ParkingTest, OnlyThePlayerLayerParks) {
    world.stepFrames(1);
    bay().onTriggerEnter(collider("/Traffic"));
    EXPECT_FALSE(Parking::count);
    bay().onTriggerEnter(collider("/Car"));
    EXPECT_TRUE(Parking::count);
}

TEST_F(ParkingTest, DrivingIntoAClosedBaySetsNothingAndIntoAnOpenOneParks) {
    auto* car = scene->findPath("/Car")->getComponent<platform::RigidBody>();
    car->setVelocity({0, 0, 10});
    world.runFor(1.5); // through the closed bay and out
    EXPECT_FALSE(Parking::count);

    car->setVelocity({0, 0, 0});
    scene->findPath("/Car")->transform().setPosition({0, 0, -10});
    car->syncFromTransform();
    Checkpoint::count = 3;
    world.stepFrames(1);
    car->setVelocity({0, 0, 15});
    world.runFor(1.5); // grazing through at speed still counts
    EXPECT_TRUE(Parking::count);
}

} // namespace
