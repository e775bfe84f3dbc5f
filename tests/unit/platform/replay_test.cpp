// The replay file: what it keeps comes back exactly, runs of equal values cost a few bytes, and
// anything damaged, cut short, altered, of another format or out of range is refused with a
// reason instead of being played.
#include "platform/replay.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

using platform::DriveInput;
using platform::Replay;

namespace {

// Builds a replay that fills each part of the file and obeys the reader's rules, so a test can
// break one rule at a time. It has 301 frames and 200 + 30 + 20 = 250 steps, in long runs of equal
// values.
Replay sample() {
    Replay r;
    r.contentHash = 0x1234abcd5678ef00ull;
    r.setup.push_back({"TotalCoins", false, 750, {}});
    r.setup.push_back({"Control", true, 0, "Button"});
    r.startTime = 12.5;
    r.startAccumulator = 0.013;
    r.startTimeScale = 1;
    r.frames.assign(300, 1.0f / 60.0f);
    r.frames.push_back(0.021f);
    DriveInput go;
    go.throttle = 1;
    // Copies go, so the turning steps keep throttle 1 and differ in steering and handbrake only.
    DriveInput turn = go;
    turn.steer = -0.35f;
    turn.handbrake = true;
    DriveInput back;
    back.brake = 0.5f;
    back.reverse = true;
    r.steps.assign(200, go);
    r.steps.insert(r.steps.end(), 30, turn);
    r.steps.insert(r.steps.end(), 20, back);
    // Actions must stay in order. Two share frame 3, one before its steps and one after, and the
    // last is at frame 250, below the 301 frames recorded.
    r.actions.push_back({3, platform::ReplayAction::BeforeSteps, 2, 0});
    r.actions.push_back({3, platform::ReplayAction::AfterSteps, 1, 2});
    r.actions.push_back({250, platform::ReplayAction::BeforeSteps, 3, -7});
    // One pose for every kPoseEvery steps, rounded down; the reader refuses more poses than the
    // steps account for. Values vary with i so that a shifted or repeated pose would be noticed.
    for (std::size_t i = 0; i < r.steps.size() / Replay::kPoseEvery; ++i) {
        const float f = static_cast<float>(i);
        r.poses.push_back({{f, 0.5f, -2.0f}, {0, 0.6f, 0, 0.8f}, -12.5f, {f, f, f + 0.1f, -f}});
    }
    r.outcome = "completed";
    r.stars = 2;
    r.seconds = 5.02;
    r.finalHash = 0xfeedface12345678ull;
    return r;
}

// Compares floats by their bits, because == would accept 0.0 for -0.0 and would reject a NaN equal
// to itself bit for bit. The two flags have no such trouble.
bool same(const DriveInput& a, const DriveInput& b) {
    return std::bit_cast<std::uint32_t>(a.throttle) == std::bit_cast<std::uint32_t>(b.throttle) &&
           std::bit_cast<std::uint32_t>(a.brake) == std::bit_cast<std::uint32_t>(b.brake) &&
           std::bit_cast<std::uint32_t>(a.steer) == std::bit_cast<std::uint32_t>(b.steer) &&
           a.reverse == b.reverse && a.handbrake == b.handbrake;
}

// A pose in the file: position, rotation, steering and four wheel turns.
constexpr std::size_t kPoseBytes = 12 * 4;

// A file with a valid checksum over whatever the body says: what a careful forger or a bug in
// the writer would produce, which the reader must still judge by its contents.
std::string resealed(std::string bytes) {
    // Drops the old checksum, the last 8 bytes. The input must have at least that many, or the
    // unsigned subtraction wraps round to a huge size.
    bytes.resize(bytes.size() - 8);
    platform::Fnv64 sum;
    sum.bytes(bytes.data(), bytes.size());
    std::uint64_t d = sum.digest();
    // Lowest byte first: a digest of 0x0102030405060708 is appended as 08, 07 and so on down to
    // 01.
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<char>(d >> (8 * i)));
    }
    return bytes;
}

TEST(ReplayFile, WhatIsKeptComesBackToTheBitAndRunsCostLittle) {
    const Replay r = sample();
    // The size limit below leaves 1000 bytes for all but the poses. The 301 frames alone would
    // take 301 * 4 = 1204 bytes if stored one by one, so the limit fails as soon as runs are no
    // longer merged.
    const std::string bytes = platform::encodeReplay(r);
    // 301 frames and 250 steps in a handful of runs, not a value each.
    EXPECT_LT(bytes.size(), 1000u + r.poses.size() * kPoseBytes);
    Replay back;
    std::string why;
    ASSERT_TRUE(platform::decodeReplay(bytes, back, why)) << why;
    EXPECT_EQ(back.contentHash, r.contentHash);
    ASSERT_EQ(back.setup.size(), 2u);
    EXPECT_EQ(back.setting("TotalCoins")->number, 750);
    EXPECT_EQ(back.setting("Control")->text, "Button");
    EXPECT_TRUE(back.setting("Control")->isText);
    // A name that was not recorded gives null, so callers must check before reading a number or
    // text.
    EXPECT_EQ(back.setting("Missing"), nullptr);
    EXPECT_DOUBLE_EQ(back.startAccumulator, r.startAccumulator);
    EXPECT_EQ(back.frames, r.frames);
    ASSERT_EQ(back.steps.size(), r.steps.size());
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        ASSERT_TRUE(same(back.steps[i], r.steps[i])) << "step " << i;
    }
    ASSERT_EQ(back.actions.size(), 3u);
    EXPECT_EQ(back.actions[1].phase, platform::ReplayAction::AfterSteps);
    EXPECT_EQ(back.actions[2].value, -7);
    ASSERT_EQ(back.poses.size(), r.poses.size());
    EXPECT_EQ(back.poses.back().position.x, r.poses.back().position.x);
    EXPECT_EQ(back.poses.back().steer, -12.5f);
    EXPECT_EQ(back.poses.back().spin, r.poses.back().spin);
    EXPECT_EQ(back.outcome, "completed");
    EXPECT_EQ(back.stars, 2);
    EXPECT_EQ(back.finalHash, r.finalHash);
    // Encoding the decoded replay again must give the same bytes. This also covers values not
    // compared above, such as the start time and time scale.
    EXPECT_EQ(platform::encodeReplay(back), bytes);
}

TEST(ReplayFile, EveryCutAndEveryAlteredByteIsRefused) {
    const std::string bytes = platform::encodeReplay(sample());
    Replay out;
    std::string why;
    // Tries each length from 0 to one byte short of the whole, so a cut inside a count, a string
    // or the checksum is met as well. Each refusal must also give a reason.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        ASSERT_FALSE(platform::decodeReplay(std::string_view(bytes).substr(0, n), out, why))
            << "cut at " << n;
        ASSERT_FALSE(why.empty());
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string altered = bytes;
        // Flips the lowest bit of one byte at a time. The loop runs through the checksum's own
        // bytes too, where the contents are intact but no longer match.
        altered[i] = static_cast<char>(altered[i] ^ 0x01);
        ASSERT_FALSE(platform::decodeReplay(altered, out, why)) << "byte " << i;
    }
    // Bytes after the end count as damage as well; the reader may not stop at the checksum and
    // ignore the rest.
    std::string longer = bytes + "x";
    EXPECT_FALSE(platform::decodeReplay(longer, out, why));
}

// The file of the sample after `edit`, written as the game writes any replay.
std::string edited(const std::function<void(Replay&)>& edit) {
    // The encoder writes out-of-range values without complaint and seals them with a valid
    // checksum, so a refusal of the result comes from the reader's judgement of the contents.
    Replay r = sample();
    edit(r);
    return platform::encodeReplay(r);
}

TEST(ReplayFile, TheRefusalSaysWhatIsWrong) {
    const std::string good = platform::encodeReplay(sample());
    struct Case {
        const char* name;
        std::function<std::string()> make;
        const char* says;
    };
    // Pairs a way to make a bad file with a piece of the reason expected. Files patched by hand
    // are resealed, except the altered one; otherwise the checksum would be blamed and the rule
    // under test never reached.
    const Case cases[] = {
        {"another file", [] { return std::string("PNG\x0d\x0a garbage"); }, "not a carpark replay"},
        {"an older format",
         [&] {
             std::string b = good;
             // Byte 4 holds the format number. It is patched in the finished bytes because the
             // encoder writes its own format.
             b[4] = 0; // format 0
             return resealed(b);
         },
         "another version of the game"},
        {"a format yet to come",
         [&] {
             std::string b = good;
             b[4] = static_cast<char>(Replay::kFormat + 1);
             return resealed(b);
         },
         "another version of the game"},
        {"altered",
         [&] {
             std::string b = good;
             b[40] ^= 0x10;
             return b;
         },
         "altered"},
        {"four stars", [] { return edited([](Replay& r) { r.stars = 4; }); }, "4 stars"},
        {"front wheels turned past a right angle",
         [] { return edited([](Replay& r) { r.poses[3].steer = 95.0f; }); }, "steering angle"},
        {"a frame of a minute and more",
         [] { return edited([](Replay& r) { r.frames[5] = 90.0f; }); }, "out of range"},
        {"a steer beyond full lock",
         [] { return edited([](Replay& r) { r.steps[7].steer = 1.5f; }); }, "out of range"},
        {"a throttle that is not a number",
         [] {
             // A NaN is neither below nor above any limit, so a check that only asks whether a
             // value lies outside the range would let it through.
             return edited(
                 [](Replay& r) { r.steps[7].throttle = std::bit_cast<float>(0x7fc00000u); });
         },
         "out of range"},
        {"an action after the last frame",
         [] {
             return edited([](Replay& r) {
                 // Frames are counted from 0, so with 301 frames the last valid one is 300, and
                 // 301 is the first that must be refused.
                 r.actions.back().frame = static_cast<std::uint32_t>(r.frames.size());
             });
         },
         "action"},
        {"actions out of order",
         [] { return edited([](Replay& r) { std::swap(r.actions.front(), r.actions.back()); }); },
         "order"},
        {"more poses than steps",
         [] { return edited([](Replay& r) { r.poses.resize(r.poses.size() * 2); }); }, "poses"},
        {"a claimed count of four billion steps",
         [&] {
             Replay r = sample();
             // With one frame and no steps, actions or poses, the tail of the file has a known
             // length and the place of the step total can be counted from the end.
             r.frames.assign(1, 0.02f);
             r.steps.clear();
             r.actions.clear();
             r.poses.clear();
             std::string b = platform::encodeReplay(r);
             // From the end: checksum, final hash, time, stars, outcome, pose and action
             // counts, the steps' run count, then their total.
             std::size_t at = b.size() - 8 - 8 - 8 - 1 - (4 + r.outcome.size()) - 4 - 4 - 4 - 4;
             // With the outcome "completed" of 9 characters, at lies 54 bytes before the end. Four
             // bytes of ff make the total 4294967295, which the reader must refuse by the number
             // itself instead of making room for that many steps.
             for (int i = 0; i < 4; ++i) {
                 b[at + static_cast<std::size_t>(i)] = '\xff';
             }
             return resealed(b);
         },
         "more than any attempt"},
    };
    for (const Case& c : cases) {
        Replay out;
        std::string why;
        EXPECT_FALSE(platform::decodeReplay(c.make(), out, why)) << c.name;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    }
}

// A best kept before the file held stars and wheels: the same attempt in format 1, each pose
// without its wheels and no stars after the outcome.
TEST(ReplayFile, AFileOfTheFirstFormatIsStillReadWithoutStarsOrWheels) {
    const Replay r = sample();
    std::string b = platform::encodeReplay(r);
    // Takes the checksum off first, so the offsets below count from the end of the body.
    b.resize(b.size() - 8);
    b[4] = 1;
    const std::size_t outcomeAt = b.size() - 8 - 8 - 1 - (4 + r.outcome.size());
    // Removes the single stars byte after the outcome. It lies behind the poses, so posesAt,
    // worked out next, is not affected.
    b.erase(outcomeAt + 4 + r.outcome.size(), 1);
    const std::size_t posesAt = outcomeAt - r.poses.size() * kPoseBytes;
    // Cuts each pose from 48 bytes to its first 28, position and rotation, by removing the 20 of
    // steering and wheel turns. Going from the last pose to the first keeps the offsets of those
    // still to be cut valid.
    for (std::size_t i = r.poses.size(); i-- > 0;) {
        b.erase(posesAt + i * kPoseBytes + 7 * 4, kPoseBytes - 7 * 4);
    }
    // resealed begins by dropping 8 bytes, so 8 zeros are added for it to remove; without them it
    // would eat the final hash.
    b = resealed(b + std::string(8, '\0'));

    Replay old;
    std::string why;
    ASSERT_TRUE(platform::decodeReplay(b, old, why)) << why;
    EXPECT_EQ(old.outcome, "completed");
    // What the old format lacks comes back as zero, while the fields after the gap, time and final
    // hash, must still be read from the right place.
    EXPECT_EQ(old.stars, 0);
    EXPECT_DOUBLE_EQ(old.seconds, r.seconds);
    EXPECT_EQ(old.finalHash, r.finalHash);
    ASSERT_EQ(old.poses.size(), r.poses.size());
    EXPECT_EQ(old.poses.back().position.x, r.poses.back().position.x);
    EXPECT_EQ(old.poses.back().rotation.w, r.poses.back().rotation.w);
    EXPECT_EQ(old.poses.back().steer, 0.0f);
    EXPECT_EQ(old.poses.back().spin, (std::array<float, 4>{}));
    EXPECT_EQ(old.steps.size(), r.steps.size());
}

} // namespace
