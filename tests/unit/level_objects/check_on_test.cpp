/*
 * Checks which gate under a CheckOn holder opens for a given Checkpoint::count. Each test loads a
 * holder of closed gates, sets the static count, steps two frames and reads every gate's collider
 * and marker, which have to change together. The count outlives a test's world, so each test puts
 * it back to 0 at its end.
 */
#include "level_objects/check_on.h"

#include "level_objects/checkpoint.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace carpark;

namespace {

// A holder of sixteen closed gates, each with a hidden marker. No gate carries a Checkpoint, so
// nothing resets the count behind the test's back.
std::string holderScene() {
    std::ostringstream s;
    s << R"({"name":"T","objects":[{"name":"Holder","components":[{"type":"CheckOn"}],"children":[)";
    for (int i = 0; i < 16; ++i) {
        // The comma goes before each gate but the first, which keeps the array valid JSON.
        s << (i ? "," : "") << R"({"name":"Gate)" << i
          << R"(","components":[{"type":"BoxCollider","isTrigger":true,"enabled":false}],
               "children":[{"name":"Marker","active":false}]})";
    }
    s << "]}]}";
    return s.str();
}

TEST(CheckOn, OpensOnlyTheGateAtTheCountBetweenOneAndFourteen) {
    struct Case {
        int count;
        int opened; // -1: none
    };
    // The count is the index of the child to open, so 3 opens Gate3. Children 0 and 15 exist and
    // still stay closed, which shows that the limits lie in the count itself and not in a missing
    // child.
    for (Case k : {Case{0, -1}, Case{1, 1}, Case{3, 3}, Case{14, 14}, Case{15, -1}, Case{40, -1}}) {
        SCOPED_TRACE(k.count);
        // A new world for each case, so that a gate opened by the previous count cannot pass for
        // one opened by this one.
        testsupport::TestWorld world;
        platform::Scene& scene = world.loadSceneText(holderScene());
        Checkpoint::count = k.count;
        world.stepFrames(2);
        platform::SceneObject* holder = scene.findPath("/Holder");
        for (int i = 0; i < 16; ++i) {
            platform::SceneObject* gate = holder->child(static_cast<std::size_t>(i));
            // With opened at -1 the comparison is false for all sixteen, so the same line demands
            // that every gate stays closed.
            EXPECT_EQ(gate->getComponent<platform::BoxCollider>()->enabled(), i == k.opened) << i;
            EXPECT_EQ(gate->child(0)->activeSelf(), i == k.opened) << i;
        }
    }
    Checkpoint::count = 0;
}

TEST(CheckOn, ACountPastTheLastGateOpensNothing) {
    testsupport::TestWorld world;
    platform::Scene& scene = world.loadSceneText(R"({"name":"T","objects":[
        {"name":"Holder","components":[{"type":"CheckOn"}],"children":[
          {"name":"Gate0","components":[{"type":"BoxCollider","isTrigger":true,"enabled":false}],
           "children":[{"name":"Marker","active":false}]},
          {"name":"Gate1","components":[{"type":"BoxCollider","isTrigger":true,"enabled":false}],
           "children":[{"name":"Marker","active":false}]}]}]})");
    // 2 is within one to fourteen, so only the number of children can stop it.
    Checkpoint::count = 2; // both gates passed: child 2 does not exist
    world.stepFrames(2);
    for (const char* gate : {"/Holder/Gate0", "/Holder/Gate1"}) {
        EXPECT_FALSE(scene.findPath(gate)->getComponent<platform::BoxCollider>()->enabled())
            << gate;
        EXPECT_FALSE(scene.findPath(gate)->child(0)->activeSelf()) << gate;
    }
    Checkpoint::count = 0;
}

} // namespace
