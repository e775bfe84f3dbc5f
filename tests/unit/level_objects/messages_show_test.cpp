/*
 * Checks which of two message panels is visible after a collider enters a trigger, depending on
 * the trigger's message number and the collider's layer. Each case loads its own scene with both
 * values written into the JSON, steps a frame and calls the callback directly.
 */
#include "level_objects/messages_show.h"

#include "platform/physics.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;

namespace {

TEST(MessagesShow, MessageNumberChoosesWhatToShow) {
    struct Case {
        int messageNo;
        int layer;
        bool first, second; // expected visibility, starting from first shown and second hidden
    };
    // Number 2 swaps the panels, while 1 and 3 leave the first one shown. The last case repeats
    // number 2 with a collider on layer 0, which must change nothing.
    const Case cases[] = {
        {1, 8, true, false},
        {2, 8, false, true},
        {3, 8, true, false},
        {2, 0, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.messageNo) + " on layer " + std::to_string(k.layer));
        testsupport::TestWorld world;
        platform::Scene& s = world.loadSceneText(R"({"name":"T","objects":[
            {"name":"Msg1"},{"name":"Msg2","active":false},
            {"name":"Trigger","components":[{"type":"BoxCollider","isTrigger":true},
              {"type":"MessagesShow","messages":"/Msg1","messages1":"/Msg2","messageNo":)" +
                                                 std::to_string(k.messageNo) + R"(}]},
            {"name":"Car","layer":)" + std::to_string(k.layer) +
                                                 R"(,"components":[{"type":"BoxCollider"}]}]})");
        world.stepFrames(1);
        s.findPath("/Trigger")
            ->getComponent<MessagesShow>()
            ->onTriggerEnter(*s.findPath("/Car")->getComponent<platform::Collider>());
        // The first panel starts visible, so number 1 cannot be told from no effect here; the next
        // test starts with it hidden.
        EXPECT_EQ(s.findPath("/Msg1")->activeSelf(), k.first);
        EXPECT_EQ(s.findPath("/Msg2")->activeSelf(), k.second);
    }
}

TEST(MessagesShow, OneShowsAHiddenFirstPanel) {
    testsupport::TestWorld world;
    // This trigger names no messages1, so showing the first panel has to work without a second
    // one.
    platform::Scene& s = world.loadSceneText(R"({"name":"T","objects":[
        {"name":"Msg1","active":false},
        {"name":"Trigger","components":[{"type":"BoxCollider","isTrigger":true},
          {"type":"MessagesShow","messages":"/Msg1","messageNo":1}]},
        {"name":"Car","layer":8,"components":[{"type":"BoxCollider"}]}]})");
    world.stepFrames(1);
    s.findPath("/Trigger")
        ->getComponent<MessagesShow>()
        ->onTriggerEnter(*s.findPath("/Car")->getComponent<platform::Collider>());
    EXPECT_TRUE(s.findPath("/Msg1")->activeSelf());
}

} // namespace
