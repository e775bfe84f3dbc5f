/*
 * Checks what AudioSource and the global Audio settings send to a backend, using one that records
 * plays instead of making sound. Pause, volume and backend are process-wide, so the fixture sets
 * them for each test and detaches its recorder at the end.
 */
#include "platform/audio.h"

#include "test_world.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class AudioTest : public ::testing::Test {
  protected:
    AudioTest() : recorder(std::make_shared<RecordingAudioBackend>()) {
        // Pause and volume are reset before the recorder is installed, because a new backend is
        // told the current values.
        Audio::setPaused(false);
        Audio::setVolume(1);
        Audio::setBackend(recorder);
    }
    ~AudioTest() override {
        Audio::setPaused(false);
        // Runs before the members are destroyed, so Audio has let go of this recorder by the time
        // the world is torn down.
        Audio::setBackend(nullptr);
    }
    testsupport::TestWorld world{false};
    std::shared_ptr<RecordingAudioBackend> recorder;
};

// The recorder keeps each name once for the process: a recorded play still reads its clip's
// name after the clip it came from is gone, and equal names are the same kept text.
TEST_F(AudioTest, RecordedNamesOutliveTheClipsTheyCameFrom) {
    AudioSource& s = SceneObject::create("Player").addComponent<AudioSource>();
    {
        AudioClipRef gone{std::string("a clip name longer than any short string")};
        s.playOneShot(gone);
        std::string other = "a clip name longer than any short string";
        // A separate string with equal text, so the shared name checked below comes from the
        // recorder and not from reusing one clip.
        s.playOneShot(AudioClipRef{other});
    }
    s.playOneShot({"b"});
    ASSERT_EQ(recorder->plays.size(), 3u);
    EXPECT_EQ(recorder->plays[0].clip, "a clip name longer than any short string");
    // Compares addresses, not text: both plays must refer to the same kept string.
    EXPECT_EQ(&recorder->plays[0].clip.str(), &recorder->plays[1].clip.str());
    EXPECT_EQ(recorder->plays[2].clip, "b");
    EXPECT_EQ(ClipName().str(), "");
}

TEST_F(AudioTest, OneShotsOverlapAndCount) {
    AudioSource& s = SceneObject::create("Player").addComponent<AudioSource>();
    s.volume = 0.5f;
    AudioClipRef coin{"coin"};
    s.playOneShot(coin);
    s.playOneShot(coin, 0.5f);
    s.playOneShot({"gate"});
    EXPECT_EQ(recorder->count("coin"), 2);
    EXPECT_EQ(recorder->count("gate"), 1);
    ASSERT_EQ(recorder->plays.size(), 3u);
    EXPECT_FLOAT_EQ(recorder->plays[0].volume, 0.5f);
    // The source's volume times the call's own scale: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(recorder->plays[1].volume, 0.25f);
    EXPECT_TRUE(recorder->plays[0].oneShot);
}

TEST_F(AudioTest, PauseReachesTheBackendAndMarksPlays) {
    AudioSource& s = SceneObject::create("Player").addComponent<AudioSource>();
    Audio::setPaused(true);
    EXPECT_TRUE(Audio::paused());
    EXPECT_TRUE(recorder->paused);
    // A one-shot during a pause still reaches the backend and is only marked as such.
    s.playOneShot({"horn"});
    Audio::setPaused(false);
    EXPECT_FALSE(recorder->paused);
    s.playOneShot({"horn"});
    ASSERT_EQ(recorder->plays.size(), 2u);
    EXPECT_TRUE(recorder->plays[0].whilePaused);
    EXPECT_FALSE(recorder->plays[1].whilePaused);

    // A backend installed later hears the current pause and volume.
    Audio::setPaused(true);
    Audio::setVolume(1.7f);
    auto next = std::make_shared<RecordingAudioBackend>();
    Audio::setBackend(next);
    EXPECT_TRUE(next->paused);
    // The master volume is capped, so 1.7 arrives as 1.0.
    EXPECT_FLOAT_EQ(next->masterVolume, 1.0f);
}

TEST_F(AudioTest, LoopingVoiceStartsOnStartAndStopsWhenDisabled) {
    SceneObject& engineSound = SceneObject::create("Engine");
    // Kept inactive while it is set up, so the source does not start before its clip and loop flag
    // are in place.
    engineSound.setActive(false);
    AudioSource& s = engineSound.addComponent<AudioSource>();
    s.clip = {"engine_loop"};
    s.loop = true;
    s.playOnStart = true;
    engineSound.setActive(true);
    world.stepFrames(1);
    ASSERT_EQ(recorder->plays.size(), 1u);
    EXPECT_TRUE(recorder->plays[0].loop);
    EXPECT_EQ(recorder->voices.size(), 1u);
    EXPECT_TRUE(s.isPlaying());
    engineSound.setActive(false);
    EXPECT_TRUE(recorder->voices.empty());
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, MissingClipPlaysNothingAndIsReportedOnce) {
    testsupport::LogRecorder log;
    AudioSource& s = SceneObject::create("Mute").addComponent<AudioSource>();
    s.playOneShot({});
    s.playOneShot({});
    s.play();
    EXPECT_TRUE(recorder->plays.empty());
    // Three attempts give a single line, which names the object by its scene path.
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.contains("/Mute"));
}

} // namespace
