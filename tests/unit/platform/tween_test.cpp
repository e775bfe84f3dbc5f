/*
 * Checks the scrambled text reveal by moving its clock by hand: a test starts a tween on a Text,
 * calls TextTween::advance with chosen time steps and compares the string the Text then shows.
 * Revealed characters grow from the left in proportion to the time passed, and the rest are
 * scramble characters. The tweens are reached through static calls and not through the fixture, so
 * the fixture ends them around each test.
 */
#include "platform/tween.h"

#include "test_world.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace platform;

namespace {

class TweenTest : public ::testing::Test {
  protected:
    // The bodies of both the constructor and the destructor run while world exists, since members
    // are built before the first and destroyed after the second. So the last killAll comes before
    // the texts' world goes away.
    TweenTest() { TextTween::killAll(); }
    ~TweenTest() override { TextTween::killAll(); }
    Text& text(const std::string& name) { return SceneObject::create(name).addComponent<Text>(); }
    testsupport::TestWorld world{false};
};

// How many leading characters of shown equal target's.
std::size_t revealedPrefix(const std::string& shown, const std::string& target) {
    std::size_t n = 0;
    // Both lengths bound the walk, so an empty or shorter string simply ends the count.
    while (n < shown.size() && n < target.size() && shown[n] == target[n]) {
        ++n;
    }
    return n;
}

TEST_F(TweenTest, RevealGrowsFromTheLeftAndLoops) {
    Text& t = text("Coins");
    t.text = "1234567890";
    const std::string target = "ABCDEFGHIJ";
    // Scramble only with characters the target cannot contain, so the revealed part is exact.
    TextTween::scrambleReveal(t, target, 3.0f, true, "xyz");
    EXPECT_EQ(t.text, "1234567890") << "nothing changes before the first advance";

    const float dt = 0.1f;
    float time = 0;
    for (int frame = 1; frame <= 29; ++frame) {
        TextTween::advance(dt);
        time += dt;
        ASSERT_EQ(t.text.size(), target.size());
        std::size_t shown = revealedPrefix(t.text, target);
        // Ten characters over 3 s: at 1.0 s that is 3.33, so 3 are shown. The small addend keeps a
        // sum of float steps that falls just short of a whole number from being cut to the number
        // below.
        EXPECT_EQ(shown, static_cast<std::size_t>(10 * time / 3.0f + 1e-4f)) << time;
        for (std::size_t i = shown; i < t.text.size(); ++i) {
            EXPECT_NE(std::string("xyz").find(t.text[i]), std::string::npos) << t.text;
        }
    }
    TextTween::advance(dt); // 3.0 s: the whole target
    EXPECT_EQ(t.text, target);
    TextTween::advance(dt); // the next loop starts over
    EXPECT_EQ(revealedPrefix(t.text, target), 0u) << t.text;
    EXPECT_TRUE(TextTween::isRunning(t));
    // With the advance that began this loop, these 29 make 30 steps of 0.1 s, again 3.0 s.
    for (int frame = 0; frame < 29; ++frame) {
        TextTween::advance(dt);
    }
    EXPECT_EQ(t.text, target) << "readable again at the end of the second loop";
}

TEST_F(TweenTest, DefaultScrambleUsesLettersAndDigits) {
    Text& t = text("Coins");
    // A dash is neither letter nor digit, so a revealed character would fail the check below.
    // After 0.01 s, 200 * 0.01 / 3 is 0.67, so none is due yet; 200 random characters make a
    // missing kind very unlikely.
    TextTween::scrambleReveal(t, std::string(200, '-'), 3.0f, true);
    TextTween::advance(0.01f);
    bool lower = false, upper = false, digit = false;
    for (char ch : t.text) {
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << t.text;
        lower = lower || std::islower(static_cast<unsigned char>(ch));
        upper = upper || std::isupper(static_cast<unsigned char>(ch));
        digit = digit || std::isdigit(static_cast<unsigned char>(ch));
    }
    EXPECT_TRUE(lower && upper && digit) << t.text;
}

TEST_F(TweenTest, MarkupAndLineBreaksAreKeptWhole) {
    Text& t = text("Msg");
    TextTween::scrambleReveal(t, "<b>AB</b>\nCD", 4.0f, false, "x");
    TextTween::advance(2.0f); // half of the four visible characters
    // Tags and the line break take no share of the time and are there from the start; only A, B, C
    // and D count, so 2 of 4 seconds reveal A and B.
    EXPECT_EQ(t.text, "<b>AB</b>\nxx");
    TextTween::advance(2.0f);
    EXPECT_EQ(t.text, "<b>AB</b>\nCD");
    EXPECT_FALSE(TextTween::isRunning(t)) << "a tween without loop ends when revealed";
}

TEST_F(TweenTest, ReplacementStopsTheFirst) {
    Text& t = text("Coins");
    TextTween::scrambleReveal(t, "100", 3.0f, true, "x");
    TextTween::advance(1.5f);
    TextTween::scrambleReveal(t, "440", 3.0f, true, "x");
    EXPECT_EQ(TextTween::target(t), "440");
    // The new reveal needs its own full 3.0 s, and neither "440" nor the scramble "x" holds a '1',
    // so a '1' could only come from the first tween.
    for (int i = 0; i < 30; ++i) {
        TextTween::advance(0.1f);
        EXPECT_EQ(t.text.find('1'), std::string::npos) << "the old target never shows: " << t.text;
    }
    EXPECT_EQ(t.text, "440");

    Text& other = text("Other");
    TextTween::scrambleReveal(other, "77", 1.0f, true, "x");
    TextTween::kill(t);
    EXPECT_FALSE(TextTween::isRunning(t));
    std::string before = t.text;
    TextTween::advance(0.5f);
    EXPECT_EQ(t.text, before) << "a killed tween leaves the text as it is";
    EXPECT_TRUE(TextTween::isRunning(other)) << "tweens of other texts go on";
}

TEST_F(TweenTest, StoppedTimeChangesNothingAndDestroyedTextsEnd) {
    Text& t = text("Coins");
    TextTween::scrambleReveal(t, "123", 3.0f, true);
    TextTween::advance(1.0f);
    std::string shown = t.text;
    // At 1.0 s two of the three characters are still random, so a step of zero that drew new ones
    // would show up here.
    TextTween::advance(0);
    EXPECT_EQ(t.text, shown);

    // A tween outliving its text ends without touching it (the sanitizer build catches a
    // touch of freed memory); tweens of live texts go on.
    Text& live = text("Live");
    TextTween::scrambleReveal(live, "9", 0.5f, false, "x");
    t.object().destroy();
    world.stepFrames(1); // destruction happens at the end of the frame
    TextTween::advance(0.5f);
    EXPECT_EQ(live.text, "9");
}

} // namespace
