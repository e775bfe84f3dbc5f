/*
 * Checks how a trigger picks the one road sign to show on a HUD panel when a car enters it. The
 * scene is built as text for each test because the trigger's own name decides the sign. Fixture
 * loads it, steps a frame, passes a chosen car's collider to the callback and lists the signs left
 * visible. All eight signs start visible, so eight shown means that the trigger did nothing.
 */
#include "level_objects/direction.h"

#include "platform/physics.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;

namespace {

// Both the panel's children and the lookups in shown() use these names, so the two cannot drift
// apart.
const char* kSigns[] = {"Left",    "Right", "Straight", "Petrol",
                        "Parking", "Fuel",  "Wash",     "WashWarning"};

// The sign panel, one trigger facing +Z at the origin, and a career car container.
std::string scene(const std::string& triggerName) {
    std::string s = R"({"name":"T","objects":[{"name":"Hud","tag":"Directions","children":[)";
    bool first = true;
    for (const char* sign : kSigns) {
        s += std::string(first ? "" : ",") + R"({"name":")" + sign + R"("})";
        first = false;
    }
    s += R"(]},{"name":")" + triggerName +
         R"(","components":[{"type":"BoxCollider","isTrigger":true},
        {"type":"Direction","Left":null}]},
      {"name":"SelectionObjects","children":[{"name":"Car","position":[0,0,-2],"components":[{"type":"BoxCollider"}]},
                                             {"name":"Ahead","position":[0,0,2],"components":[{"type":"BoxCollider"}]}]},
      {"name":"Other","children":[{"name":"Car","position":[0,0,-2],"components":[{"type":"BoxCollider"}]}]}]})";
    return s;
}

struct Fixture {
    explicit Fixture(const std::string& triggerName) : trigger(triggerName) {
        s = &world.loadSceneText(scene(triggerName));
        // The trigger takes its signs from the panel when it starts, so a frame has to pass before
        // any car enters.
        world.stepFrames(1);
    }
    void enter(std::string_view carPath) {
        // The path must name an object with a collider; a wrong path would dereference null here.
        platform::SceneObject* car = s->findPath(carPath);
        s->findPath("/" + trigger)
            ->getComponent<Direction>()
            ->onTriggerEnter(*car->getComponent<platform::Collider>());
    }
    /// The names of the visible signs.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const char* sign : kSigns) {
            if (s->findPath(std::string("/Hud/") + sign)->activeSelf()) {
                out.push_back(sign);
            }
        }
        return out;
    }
    testsupport::TestWorld world;
    std::string trigger;
    platform::Scene* s = nullptr;
};

TEST(Direction, StartTakesTheSignsFromTheTaggedPanel) {
    Fixture f("TurnLeft");
    Direction& d = *f.s->findPath("/TurnLeft")->getComponent<Direction>();
    // The scene authors Left as null, so this pointer can only have come from the tagged panel.
    EXPECT_EQ(d.Left.get(), f.s->findPath("/Hud/Left"));
    EXPECT_EQ(d.WashWarning.get(), f.s->findPath("/Hud/WashWarning"));
    EXPECT_EQ(d.Parking.get(), f.s->findPath("/Hud/Parking"));
}

TEST(Direction, TheTriggerNameChoosesTheSignAndTheLastMatchWins) {
    // The sign's name may stand anywhere in the trigger's name. ParkingPetrolSign holds both
    // Parking and Petrol, and Petrol wins; WashWarning1 also contains Wash, and the longer name
    // has to win.
    const std::pair<const char*, const char*> cases[] = {
        {"TurnLeft", "Left"},
        {"ParkingPetrolSign", "Petrol"},
        {"WashWarning1", "WashWarning"},
        {"CarWash", "Wash"},
        {"FuelStop", "Fuel"},
    };
    for (auto [trigger, sign] : cases) {
        SCOPED_TRACE(trigger);
        Fixture f(trigger);
        f.enter("/SelectionObjects/Car");
        EXPECT_EQ(f.shown(), std::vector<std::string>{sign});
    }
}

TEST(Direction, NothingChangesFromTheFrontForOtherCarsOrForUnknownNames) {
    {
        Fixture f("TurnLeft");
        // Ahead has the right parent but stands at z = +2, on the side the trigger faces. The
        // other car stands at z = -2 like the valid one but has the wrong parent, so each entry
        // breaks a single condition.
        f.enter("/SelectionObjects/Ahead");
        f.enter("/Other/Car");
        EXPECT_EQ(f.shown().size(), 8u);
    }
    {
        // This name contains none of the eight sign names, while the car that enters is a valid
        // one.
        Fixture f("Roundabout");
        f.enter("/SelectionObjects/Car");
        EXPECT_EQ(f.shown().size(), 8u);
    }
}

TEST(Direction, ActivateLeavesExactlyOneSign) {
    Fixture f("TurnLeft");
    Direction& d = *f.s->findPath("/TurnLeft")->getComponent<Direction>();
    d.Activate(d.Fuel.get());
    EXPECT_EQ(f.shown(), std::vector<std::string>{"Fuel"});
    // The second call has to bring back a sign that the first one hid, as well as hide Fuel.
    d.Activate(d.Right.get());
    EXPECT_EQ(f.shown(), std::vector<std::string>{"Right"});
}

} // namespace
