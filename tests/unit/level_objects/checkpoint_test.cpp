/*
 * Exercises checkpoint gates in a loaded scene, mostly by calling the trigger callback directly
 * and once by letting physics carry the car through. A first pass by the car raises the shared
 * count, switches the gate's collider off, makes the gate the controller's relocation point, plays
 * a sound and later removes two of the gate's children. The fixture puts a stale value in the
 * count before loading and then steps a frame, so each test begins with gates that have started.
 */
#include "level_objects/checkpoint.h"

#include "level/gameplay_new.h"
#include "level_objects/check_on.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;
using platform::SceneObject;

namespace {

// A controller with no references set (it idles), a start point, two gates and a player car.
const char* kScene = R"({"name":"Gates","objects":[
  {"name":"Controller","components":[{"type":"AudioSource"},
    {"type":"GameplayNew","CheckPointSFX":"gate","last_checkPointPosistion":"/Start"}]},
  {"name":"Start","position":[0,0,-20]},
  {"name":"Holder","children":[
    {"name":"Gate0","position":[0,0,0],
     "components":[{"type":"BoxCollider","isTrigger":true,"size":[6,4,1]},{"type":"Checkpoint"}],
     "children":[{"name":"Marker"},{"name":"Arch"},{"name":"Extra"}]},
    {"name":"Gate1","position":[0,0,30],
     "components":[{"type":"BoxCollider","isTrigger":true,"size":[6,4,1],"enabled":false},{"type":"Checkpoint"}],
     "children":[{"name":"Marker","active":false},{"name":"Arch"}]}]},
  {"name":"Car","layer":8,"position":[0,0,-6],
   "components":[{"type":"RigidBody","useGravity":false},{"type":"BoxCollider","size":[1,1,2]}]},
  {"name":"Traffic","layer":9,"position":[20,0,0],"components":[{"type":"BoxCollider"}]}
]})";

class CheckpointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        audio = std::make_shared<platform::RecordingAudioBackend>();
        // Set before the scene loads, so that the recorder is in place for whatever the scene
        // plays.
        platform::Audio::setBackend(audio);
        Checkpoint::count = 7; // left over from an earlier level
        scene = &world.loadSceneText(kScene);
        world.stepFrames(1);
    }
    // The backend is global; without this, later tests would still play into this fixture's
    // recorder.
    void TearDown() override { platform::Audio::setBackend(nullptr); }

    SceneObject* find(std::string_view p) { return scene->findPath(p); }
    Checkpoint& gate0() { return *find("/Holder/Gate0")->getComponent<Checkpoint>(); }
    platform::Collider& collider(std::string_view p) {
        return *find(p)->getComponent<platform::Collider>();
    }
    // Counts only the clip that the scene gives as CheckPointSFX, so another sound from the
    // controller would not upset the tests.
    int gateSounds() const {
        int n = 0;
        for (auto& play : audio->plays) {
            n += play.clip == "gate" ? 1 : 0;
        }
        return n;
    }

    testsupport::TestWorld world;
    platform::Scene* scene = nullptr;
    std::shared_ptr<platform::RecordingAudioBackend> audio;
};

TEST_F(CheckpointTest, EveryGateResetsTheCountAtStart) {
    EXPECT_EQ(Checkpoint::count, 0);
}

TEST_F(CheckpointTest, PassingCountsOnceMovesTheRelocationPointAndPlaysTheSound) {
    gate0().onTriggerEnter(collider("/Car"));
    // A direct call reaches the gate although its collider is already off, so the gate itself has
    // to refuse the second pass.
    gate0().onTriggerEnter(collider("/Car"));

    EXPECT_EQ(Checkpoint::count, 1);
    EXPECT_FALSE(find("/Holder/Gate0")->getComponent<platform::BoxCollider>()->enabled());
    EXPECT_EQ(gate0().checkPointHolder.get(), find("/Holder/Gate0"));
    EXPECT_EQ(GameplayNew::instance->last_checkPointPosistion.get(), find("/Holder/Gate0"));
    EXPECT_EQ(gateSounds(), 1);
}

TEST_F(CheckpointTest, OtherLayersPassWithoutEffect) {
    // Traffic is on layer 9, while the car that counts is on layer 8.
    gate0().onTriggerEnter(collider("/Traffic"));
    EXPECT_EQ(Checkpoint::count, 0);
    EXPECT_TRUE(find("/Holder/Gate0")->getComponent<platform::BoxCollider>()->enabled());
    EXPECT_EQ(GameplayNew::instance->last_checkPointPosistion.get(), find("/Start"));
    EXPECT_EQ(gateSounds(), 0);
}

TEST_F(CheckpointTest, FirstTwoChildrenGoAPointOneSecondLater) {
    gate0().onTriggerEnter(collider("/Car"));
    // Half of the 0.1 s delay: all three children are still there. The next run brings the total
    // to 0.15 s, past the delay.
    world.runFor(0.05);
    EXPECT_EQ(find("/Holder/Gate0")->childCount(), 3u);
    world.runFor(0.1);
    SceneObject* gate = find("/Holder/Gate0");
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(gate->childCount(), 1u);
    EXPECT_EQ(gate->child(0)->name(), "Extra");
}

TEST_F(CheckpointTest, WorksWithoutAController) {
    find("/Controller")->destroy();
    // The frame lets the destruction complete, so that the controller's instance reads as empty
    // before the gate is passed.
    world.stepFrames(1);
    ASSERT_FALSE(GameplayNew::instance);
    gate0().onTriggerEnter(collider("/Car"));
    EXPECT_EQ(Checkpoint::count, 1);
}

TEST_F(CheckpointTest, DrivingThroughTheGateOpensTheNextOne) {
    // The scene has no CheckOn of its own. With it, a count of 1 opens child 1 of the holder,
    // which is Gate1.
    find("/Holder")->addComponent<CheckOn>();
    find("/Car")->getComponent<platform::RigidBody>()->setVelocity({0, 0, 10});
    // The car's front face starts at z = -5 and meets the gate's near face at -0.5 after about
    // 0.45 s. By 1.5 s the car is near z = 9, well short of Gate1 at 30, so the count stays at 1.
    world.runFor(1.5);
    EXPECT_EQ(Checkpoint::count, 1);
    EXPECT_TRUE(find("/Holder/Gate1")->getComponent<platform::BoxCollider>()->enabled());
    EXPECT_TRUE(find("/Holder/Gate1/Marker")->activeSelf());
    EXPECT_EQ(gateSounds(), 1);
}

} // namespace
