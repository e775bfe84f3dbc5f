#include "platform/autopilot.h"

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene_object.h"
#include "platform/vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Course {
    Engine engine;
    CarController* car = nullptr;
    Autopilot* pilot = nullptr;
    std::vector<SceneObject*> gates;
    SceneObject* bay = nullptr;

    /// A long car (5.3 m, 3.6 m between the axles, against 4.2 m and 2.6 m) drives a lane
    /// past a reverse bay's mouth, as a level does, instead of coming at the bay head on.
    Course(bool reverse, bool obstacle, bool longCar = false) {
        engine.addSystem<PhysicsSystem>();
        engine.newScene("Course");
        SceneObject& ground = SceneObject::create("Ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().size = {300, 1, 300};

        std::vector<Vec3> points{{0, 0, 20}, {15, 0, 35}, {30, 0, 20}};
        if (longCar) {
            points = {{0, 0, 10},    {0, 0, 34},  {1.6f, 0, 40},
                      {6, 0, 44.4f}, {12, 0, 46}, {25, 0, 46}};
        }
        for (Vec3 p : points) {
            SceneObject& g = SceneObject::create("Gate");
            g.transform().setPosition(p);
            gates.push_back(&g);
        }
        bay = &SceneObject::create("Bay");
        bay->transform().setPosition(longCar ? Vec3{31, 0, 52.5f} : Vec3{30, 0, 0});
        bay->transform().setEulerAngles({0, 180, 0}); // a parked car faces -z
        if (obstacle) {
            // A block across the straight from the start; the level gives no way round it, so
            // the car has to back off and try again.
            SceneObject& block = SceneObject::create("Block");
            block.transform().setPosition({-1.5f, 0.5f, 9});
            block.addComponent<BoxCollider>().size = {2.5f, 1, 1};
        }

        SceneObject& c = SceneObject::create("Car");
        c.setLayer(8);
        c.transform().setPosition({0, 0.6f, 0});
        auto& rb = c.addComponent<RigidBody>();
        rb.centerOfMass = {0, -0.3f, 0};
        auto& box = c.addComponent<BoxCollider>();
        box.size = {1.8f, 0.8f, longCar ? 5.3f : 4.2f};
        box.center = {0, 0.25f, 0};
        car = &c.addComponent<CarController>();
        car->playerControlled = false;
        if (longCar) {
            car->wheelBase.z = 1.8f;
            car->steeringLock = 38;
        }
        pilot = &c.addComponent<Autopilot>();
        for (auto* g : gates) {
            pilot->route.emplace_back(g);
        }
        pilot->bay = bay;
        pilot->reverseIntoBay = reverse;
    }

    /// Runs until parked or the time is up; the closest approach to each gate.
    std::vector<float> run(float seconds) {
        std::vector<float> closest(gates.size(), 1e9f);
        for (float t = 0; t < seconds && !pilot->parked(); t += 0.02f) {
            engine.runFrame(0.02f);
            for (std::size_t i = 0; i < gates.size(); ++i) {
                Vec3 d = car->transform().position() - gates[i]->transform().position();
                closest[i] = std::min(closest[i], std::sqrt(d.x * d.x + d.z * d.z));
            }
        }
        return closest;
    }
};

TEST(Autopilot, DrivesThroughThreeGatesAndParksForwardsOrInReverse) {
    for (int run = 0; run < 3; ++run) {
        bool reverse = run > 0;
        bool longCar = run == 2;
        Course course(reverse, false, longCar);
        std::vector<float> closest = course.run(60);
        std::string how =
            std::string(reverse ? "reversing" : "forwards") + (longCar ? ", long car" : "");
        ASSERT_TRUE(course.pilot->parked()) << how;
        for (float d : closest) {
            EXPECT_LT(d, 2.6f) << how;
        }
        Vec3 p = course.car->transform().position();
        Vec3 bay = course.bay->transform().position();
        EXPECT_LT(std::hypot(p.x - bay.x, p.z - bay.z), 0.8f) << how;
        // Aligned with the bay: facing the bay's forward either way it came in.
        EXPECT_GT(dot(course.car->transform().forward(), course.bay->transform().forward()), 0.96f)
            << how;
        EXPECT_LT(std::fabs(course.car->forwardSpeedKmh()), 0.6f) << how;
        // It stays put once parked.
        course.engine.runFrames(60, 0.02f);
        Vec3 q = course.car->transform().position();
        EXPECT_LT(std::hypot(q.x - p.x, q.z - p.z), 0.05f) << how;
    }
}

TEST(Autopilot, BacksOffWhenStuckAndStillParks) {
    Course course(false, true);
    course.run(90);
    EXPECT_GE(course.pilot->driver().recoveries(), 1);
    EXPECT_TRUE(course.pilot->parked());
}

// The driver alone, without physics: reaching a point moves it to the next leg, and the last
// leg of a forward approach brakes to a stop inside the bay.
TEST(AutopilotDriver, AdvancesLegsAndBrakesInTheBay) {
    AutopilotDriver d;
    d.setRoute({{0, 0, 10}});
    ParkingGoal g;
    g.position = {0, 0, 30};
    g.forward = {0, 0, 1};
    d.setParking(g);
    ASSERT_EQ(d.legCount(), 3);
    CarState s;
    s.position = {0, 0, 0};
    DriveInput in = d.update(s, 0.02f);
    EXPECT_GT(in.throttle, 0);
    EXPECT_NEAR(in.steer, 0, 1e-3f);
    s.position = {0, 0, 9};
    s.speedKmh = 20;
    d.update(s, 0.02f);
    EXPECT_EQ(d.currentLeg(), 1);
    // A point to the right of the car's heading steers right.
    s.position = {-3, 0, 12};
    in = d.update(s, 0.02f);
    EXPECT_GT(in.steer, 0.1f);
    s.position = {0, 0, 29.8f};
    s.speedKmh = 5;
    d.update(s, 0.02f);
    in = d.update(s, 0.02f);
    EXPECT_EQ(in.brake, 1);
    EXPECT_FALSE(d.parked());
    s.speedKmh = 0.1f;
    d.update(s, 0.02f);
    EXPECT_TRUE(d.parked());
}

} // namespace
