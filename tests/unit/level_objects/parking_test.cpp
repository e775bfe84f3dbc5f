/*
 * Runs a parking bay in a three-object scene and checks when its trigger collider is switched on
 * and which colliders set the static flag Parking::count. A test moves the static
 * Checkpoint::count against the gate count of a stub host, steps frames, and reads the collider's
 * enabled state. Both counters outlive a scene, so the fixture resets them before and after each
 * test.
 */
#include "level_objects/parking.h"

#include "level_objects/checkpoint.h"
#include "level_objects/level_host.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;

namespace {

// The running level as the bay sees it: only its gate count matters here.
class GateCountHost : public platform::Component, public LevelHost {
  public:
    int gates = 0;
    void install() { becomeCurrent(*this, *this); }
    void playCheckpointSound() override {}
    void playCoinSound() override {}
    void setRelocationPoint(platform::SceneObject&) override {}
    int gatesToOpenBay() const override { return gates; }
};

// The bay's collider starts disabled, so an enabled one means the bay has opened. The car has no
// gravity and starts at z -10, on a straight line through the bay.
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
        scene = &world.loadSceneText(kScene);
        // The host sits on Traffic, so destroying that object takes the host away with it.
        host = &scene->findPath("/Traffic")->addComponent<GateCountHost>();
        host->gates = 3;
        host->install();
    }
    void TearDown() override {
        Checkpoint::count = 0;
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
    GateCountHost* host = nullptr;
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
    // Falling back to 1 of 3 gates must not close the bay again.
    Checkpoint::count = 1;
    world.stepFrames(1);
    EXPECT_TRUE(bayOpen());
}

TEST_F(ParkingTest, ALevelWithoutGatesOpensAtOnce) {
    host->gates = 0;
    world.stepFrames(1);
    EXPECT_TRUE(bayOpen());
}

TEST_F(ParkingTest, OnceTheLevelsHostIsGoneTheBayWaitsForNoGates) {
    world.stepFrames(1);
    EXPECT_FALSE(bayOpen());
    scene->findPath("/Traffic")->destroy(); // gone at the end of the next frame
    // The host survives the first of these frames, so the second is the one in which the bay finds
    // none. With 0 of 3 gates passed, only the missing host can open it.
    world.stepFrames(2);
    EXPECT_EQ(LevelHost::current(), nullptr);
    EXPECT_TRUE(bayOpen());
}

TEST_F(ParkingTest, OnlyThePlayerLayerParks) {
    world.stepFrames(1);
    // The handler is called directly on a bay that is still closed, so only the layer, 3 or 8,
    // decides the result.
    bay().onTriggerEnter(collider("/Traffic"));
    EXPECT_FALSE(Parking::count);
    bay().onTriggerEnter(collider("/Car"));
    EXPECT_TRUE(Parking::count);
}

TEST_F(ParkingTest, DrivingIntoAClosedBaySetsNothingAndIntoAnOpenOneParks) {
    auto* car = scene->findPath("/Car")->getComponent<platform::RigidBody>();
    car->setVelocity({0, 0, 10});
    // At 10 units a second the car goes from z -10 to 5, past the bay's far edge at 2.5.
    world.runFor(1.5); // through the closed bay and out
    EXPECT_FALSE(Parking::count);

    car->setVelocity({0, 0, 0});
    scene->findPath("/Car")->transform().setPosition({0, 0, -10});
    car->syncFromTransform();
    Checkpoint::count = 3;
    // This frame opens the bay while the car still stands at z -10, so the car enters an enabled
    // trigger.
    world.stepFrames(1);
    car->setVelocity({0, 0, 15});
    world.runFor(1.5); // grazing through at speed still counts
    EXPECT_TRUE(Parking::count);
}

} // namespace
