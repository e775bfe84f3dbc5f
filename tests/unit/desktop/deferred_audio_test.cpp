#include "app/desktop/deferred_audio.h"

#include <gtest/gtest.h>

namespace {

using carpark::desktop::DeferredAudio;
using platform::RecordingAudioBackend;

TEST(DeferredAudio, SoundsStartedBeforeTheDeviceOpensPlayOnItInOrder) {
    DeferredAudio held;
    held.playOneShot("click", 0.5f, platform::AudioBus::Effects);
    held.play(7, "engine", 0.8f, true);
    held.playOneShot("coin", 1.0f, platform::AudioBus::Effects);

    RecordingAudioBackend device;
    held.replayInto(device);
    ASSERT_EQ(device.plays.size(), 3u);
    EXPECT_EQ(device.plays[0].clip, "click");
    EXPECT_FLOAT_EQ(device.plays[0].volume, 0.5f);
    EXPECT_EQ(device.plays[1].clip, "engine");
    EXPECT_TRUE(device.plays[1].loop);
    EXPECT_FALSE(device.plays[1].oneShot);
    EXPECT_EQ(device.plays[2].clip, "coin");
    EXPECT_EQ(device.voices.at(7), "engine");
    EXPECT_EQ(held.heldCount(), 0u) << "a replay hands everything over once";

    RecordingAudioBackend again;
    held.replayInto(again);
    EXPECT_TRUE(again.plays.empty());
}

TEST(DeferredAudio, AVoiceStoppedOrReplacedMeanwhileIsNotReplayed) {
    DeferredAudio held;
    held.play(1, "horn", 1.0f, false);
    held.stop(1);
    held.play(2, "engine", 1.0f, true);
    // A second play on voice 2 replaces the held engine sound, so only the crash is replayed,
    // still ahead of the later one-shot.
    held.play(2, "crash", 0.3f, false);
    held.playOneShot("park", 1.0f, platform::AudioBus::Effects);
    held.stop(3); // a voice never started: nothing happens

    RecordingAudioBackend device;
    held.replayInto(device);
    ASSERT_EQ(device.plays.size(), 2u);
    EXPECT_EQ(device.plays[0].clip, "crash");
    EXPECT_EQ(device.plays[1].clip, "park");
    EXPECT_EQ(device.voices.count(1), 0u);
    EXPECT_EQ(device.voices.at(2), "crash");
}

TEST(DeferredAudio, HoldsABoundedNumberOfPlays) {
    DeferredAudio held;
    // The 50 plays over the limit must not make the held list grow.
    for (std::size_t i = 0; i < DeferredAudio::kMaxHeld + 50; ++i) {
        held.playOneShot("coin", 1.0f, platform::AudioBus::Effects);
    }
    EXPECT_EQ(held.heldCount(), DeferredAudio::kMaxHeld);
}

} // namespace
