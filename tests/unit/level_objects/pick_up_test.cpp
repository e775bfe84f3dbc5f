/*
 * Plays pick-up sounds into a recording audio backend and checks which clips were chosen from the
 * component's list: a single one, several, or none.
 */
#include "level_objects/pick_up.h"

#include "platform/audio.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <set>

using namespace carpark;

namespace {

// The clips argument is JSON text pasted in as the value of "clip", so it must be a whole array
// such as ["ding"]. The recording backend is in place before the scene loads.
struct PickUpFixture {
    explicit PickUpFixture(const std::string& clips) {
        audio = std::make_shared<platform::RecordingAudioBackend>();
        platform::Audio::setBackend(audio);
        platform::Scene& s = world.loadSceneText(R"({"name":"T","objects":[{"name":"Box",
            "components":[{"type":"AudioSource"},{"type":"PickUp","clip":)" +
                                                 clips + "}]}]}");
        world.stepFrames(1);
        pickUp = s.findPath("/Box")->getComponent<PickUp>();
    }
    // The body runs before the members are destroyed, so the backend is unset while the world
    // still exists.
    ~PickUpFixture() { platform::Audio::setBackend(nullptr); }
    testsupport::TestWorld world;
    std::shared_ptr<platform::RecordingAudioBackend> audio;
    PickUp* pickUp = nullptr;
};

TEST(PickUp, OneClipIsAlwaysTheOnePlayed) {
    PickUpFixture f(R"(["ding"])");
    for (int i = 0; i < 5; ++i) {
        f.pickUp->PickUpSound();
    }
    ASSERT_EQ(f.audio->plays.size(), 5u);
    for (auto& play : f.audio->plays) {
        EXPECT_EQ(play.clip, "ding");
    }
}

TEST(PickUp, EveryClipOfTheListCanBeChosen) {
    PickUpFixture f(R"(["a","b","c"])");
    // If the three clips are equally likely, the chance that 200 plays miss one of them is
    // negligible.
    for (int i = 0; i < 200; ++i) {
        f.pickUp->PickUpSound();
    }
    std::set<std::string> heard;
    for (auto& play : f.audio->plays) {
        heard.insert(play.clip);
    }
    EXPECT_EQ(heard, (std::set<std::string>{"a", "b", "c"}));
}

TEST(PickUp, AnEmptyListPlaysNothing) {
    PickUpFixture f("[]");
    f.pickUp->PickUpSound();
    EXPECT_TRUE(f.audio->plays.empty());
}

} // namespace
