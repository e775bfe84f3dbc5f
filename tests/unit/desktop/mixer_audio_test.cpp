/*
 * Plays the shipped clips through the real mixer on a silent device and checks what is sounding,
 * what is paused and how loud it is. The fixture opens a mixer for each test and afterwards puts
 * back the audio state that the whole process shares. Failures to load a clip are seen through the
 * recorded log lines. The last test needs no mixer, because engineTone is called directly with a
 * speed and a second value.
 */
#include "app/desktop/mixer_audio.h"

#include "platform/audio.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using carpark::desktop::engineTone;
using carpark::desktop::MixerAudio;

class MixerAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No sound card is needed: SDL's dummy device mixes into nothing.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        audio = std::make_shared<MixerAudio>(testsupport::contentRoot() / "sounds");
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // mixer that did not open.
        ASSERT_TRUE(audio->isOpen());
    }
    void TearDown() override {
        // Audio keeps its backend and bus volumes between tests. They are reset here because the
        // volume test installs this mixer and leaves both buses away from 1.
        platform::Audio::setBackend(nullptr);
        platform::Audio::setBusVolume(platform::AudioBus::Effects, 1);
        platform::Audio::setBusVolume(platform::AudioBus::Music, 1);
        audio.reset();
    }
    testsupport::LogRecorder log;
    std::shared_ptr<MixerAudio> audio;
};

TEST_F(MixerAudioTest, EveryShippedClipLoadsAndOneShotsOverlap) {
    const char* clips[] = {"engine", "coin", "checkpoint", "crash", "park",
                           "click",  "horn", "success",    "fail"};
    for (const char* c : clips) {
        audio->playOneShot(c, 1.0f, platform::AudioBus::Effects);
    }
    // A clip that cannot be loaded writes a log line, so an empty log means all the clips loaded.
    EXPECT_EQ(log.lines.size(), 0u) << (log.lines.empty() ? "" : log.lines.front().second);
    EXPECT_GE(audio->playingCount(), 5) << "one-shots should play side by side";
}

TEST_F(MixerAudioTest, AMissingClipIsReportedOnceAndPlaysNothing) {
    audio->playOneShot("no-such-clip", 1.0f, platform::AudioBus::Effects);
    audio->playOneShot("no-such-clip", 1.0f, platform::AudioBus::Effects);
    // Two requests give one line: the failure is remembered, so a sound asked for again and again
    // does not flood the log.
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.contains("no-such-clip"));
    EXPECT_EQ(audio->playingCount(), 0);
}

TEST_F(MixerAudioTest, ClipNamesCannotReachOutsideTheSoundsFolder) {
    // This path leads back to a clip that does exist, so only the rule on names can refuse it.
    audio->playOneShot("../sounds/coin", 1.0f, platform::AudioBus::Effects);
    EXPECT_TRUE(log.contains("not a plain name"));
    EXPECT_EQ(audio->playingCount(), 0);
}

TEST_F(MixerAudioTest, PauseHoldsEverythingAndSoundsStartedDuringItWait) {
    // SDL_mixer stamps a pause with SDL's millisecond clock, and a stamp of 0 reads as not
    // paused: let the clock leave its first millisecond.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    audio->play(7, "engine", 1.0f, true);
    audio->setPaused(true);
    audio->playOneShot("success", 1.0f, platform::AudioBus::Effects);
    // Paused sounds still count as playing, so the engine and the waiting one-shot appear in both
    // counts.
    EXPECT_EQ(audio->playingCount(), 2);
    EXPECT_EQ(audio->pausedCount(), 2) << "a one-shot started while paused must wait";
    audio->setPaused(false);
    EXPECT_EQ(audio->pausedCount(), 0);
    audio->stop(7);
    EXPECT_EQ(audio->playingCount(), 1) << "stopping the voice leaves the one-shot playing";
}

TEST_F(MixerAudioTest, AOneShotAlreadySoundingFollowsItsBusVolume) {
    using platform::Audio;
    using platform::AudioBus;
    // Installed as the front end does, so that the settings' sliders reach it through Audio.
    Audio::setBackend(audio);
    audio->playOneShot("success", 0.8f, AudioBus::Effects);
    audio->playOneShot("music", 0.5f, AudioBus::Music);
    // The mixer keeps volumes in 128 steps.
    constexpr float kStep = 1.0f / 128;
    ASSERT_NEAR(audio->oneShotVolume("success"), 0.8f, kStep);
    struct Move {
        AudioBus bus;
        float to;
        float effects, music; // what the two one-shots then play at
    };
    // Expected values are the volume given at the start times the bus volume: 0.8 * 0.25 = 0.2 for
    // effects, 0.5 * 0.5 = 0.25 for music. The last row needs the starting volume to be kept apart
    // from the current one, since scaling up from 0 would stay at 0.
    const Move moves[] = {
        {AudioBus::Effects, 0.25f, 0.2f, 0.5f},
        {AudioBus::Music, 0.5f, 0.2f, 0.25f},
        {AudioBus::Effects, 0.0f, 0.0f, 0.25f},
        {AudioBus::Effects, 1.0f, 0.8f, 0.25f}, // back from silence
    };
    for (const Move& m : moves) {
        // Moving one bus must leave the other one-shot as it was, so both are checked after each
        // move.
        Audio::setBusVolume(m.bus, m.to);
        EXPECT_NEAR(audio->oneShotVolume("success"), m.effects, kStep)
            << (m.bus == AudioBus::Music ? "music" : "effects") << " to " << m.to;
        EXPECT_NEAR(audio->oneShotVolume("music"), m.music, kStep)
            << (m.bus == AudioBus::Music ? "music" : "effects") << " to " << m.to;
    }
    // One started after a move starts at the bus's volume of its moment.
    Audio::setBusVolume(AudioBus::Effects, 0.5f);
    audio->playOneShot("crash", 1.0f, AudioBus::Effects);
    EXPECT_NEAR(audio->oneShotVolume("crash"), 0.5f, kStep);
    // A real volume is never below 0, so -1 can stand for a clip that is not sounding.
    EXPECT_EQ(audio->oneShotVolume("horn"), -1.0f) << "nothing of a clip not sounding";
}

TEST(EngineTone, RisesWithSpeedInEitherDirectionAndStaysBounded) {
    float lastRate = 0, lastGain = 0;
    for (float speed : {0.0f, 20.0f, 60.0f, 120.0f}) {
        auto t = engineTone(speed, 0);
        // lastRate starts at 0, so the engine must already turn over at speed 0. The rate has to
        // climb at each step, while the gain may level off.
        EXPECT_GT(t.rate, lastRate);
        EXPECT_GE(t.gain, lastGain);
        lastRate = t.rate;
        lastGain = t.gain;
        EXPECT_FLOAT_EQ(engineTone(-speed, 0).rate, t.rate);
    }
    // Inputs far beyond normal driving must still give a usable rate and a gain of at most 1.
    auto flatOut = engineTone(1e6f, 5);
    EXPECT_LT(flatOut.rate, 3.0f);
    EXPECT_LE(flatOut.gain, 1.0f);
    EXPECT_GT(engineTone(30, 1).gain, engineTone(30, 0).gain);
}

} // namespace
