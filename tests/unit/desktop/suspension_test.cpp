/*
 * Checks that suspending pauses the sound and calls the given release function, and that resuming
 * restores the pause state found before. A recording backend shows whether the pause got through
 * Audio to the device side.
 */
#include "app/desktop/suspension.h"

#include "platform/audio.h"

#include <gtest/gtest.h>

namespace {

using carpark::desktop::Suspension;

class SuspensionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backend = std::make_shared<platform::RecordingAudioBackend>();
        platform::Audio::setBackend(backend);
        // The pause flag belongs to the whole process, so each test starts and ends with it off.
        platform::Audio::setPaused(false);
    }
    void TearDown() override {
        platform::Audio::setPaused(false);
        platform::Audio::setBackend(nullptr);
    }
    std::shared_ptr<platform::RecordingAudioBackend> backend;
};

TEST_F(SuspensionTest, PausesSoundAndLetsGoOfInputUntilResumed) {
    int releases = 0;
    Suspension s([&] { ++releases; });
    s.suspend();
    EXPECT_TRUE(s.suspended());
    EXPECT_TRUE(platform::Audio::paused());
    EXPECT_TRUE(backend->paused);
    EXPECT_EQ(releases, 1);
    s.suspend(); // focus lost and minimised both arrive
    // A repeated suspend does nothing. If it took note of the sound state again, it would find it
    // paused and resume would leave it so.
    EXPECT_EQ(releases, 1);
    s.resume();
    EXPECT_FALSE(s.suspended());
    EXPECT_FALSE(platform::Audio::paused());
    EXPECT_FALSE(backend->paused);
}

TEST_F(SuspensionTest, ResumingKeepsThePauseTheGameHadSet) {
    platform::Audio::setPaused(true); // the game's pause menu
    // Made without a release function, which suspend must accept.
    Suspension s;
    s.suspend();
    s.resume();
    EXPECT_TRUE(platform::Audio::paused()) << "coming back must not unpause a paused game";
    s.resume(); // a stray focus event with nothing suspended
    EXPECT_TRUE(platform::Audio::paused());
}

} // namespace
