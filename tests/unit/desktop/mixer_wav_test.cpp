// Sound files are checked before the mixer decodes them.
#include "app/desktop/mixer_wav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
using carpark::desktop::checkWav;
using carpark::desktop::WavFormat;

// WAV numbers are stored low byte first, so 0x55 becomes the bytes 55 00.
void put16(std::string& s, std::size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Low byte first again: 44100 is 0xAC44 and becomes 44 AC 00 00.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        s[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
}

/// A 16-bit mono 44.1 kHz file of n frames: header 12, fmt chunk 24, data chunk header 8.
std::string wav(std::size_t frames) {
    // Each frame is one 16-bit sample, so 8 frames give 44 + 16 = 60 bytes.
    std::string s(44 + frames * 2, '\0');
    s.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 52 for the 60-byte file.
    put32(s, 4, static_cast<std::uint32_t>(s.size() - 8));
    s.replace(8, 4, "WAVE");
    s.replace(12, 4, "fmt ");
    put32(s, 16, 16);
    put16(s, 20, 1);     // PCM
    put16(s, 22, 1);     // channels
    put32(s, 24, 44100); // rate
    put32(s, 28, 88200); // bytes a second
    put16(s, 32, 2);     // frame size
    put16(s, 34, 16);    // bits
    s.replace(36, 4, "data");
    put32(s, 40, static_cast<std::uint32_t>(frames * 2));
    return s;
}

TEST(Wav, ShippedSoundsPass) {
    const auto folder = std::filesystem::path(CARPARK_SOURCE_DIR) / "content/sounds";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        WavFormat f;
        std::string why;
        EXPECT_TRUE(checkWav(bytes, f, why)) << entry.path() << ": " << why;
        EXPECT_GT(f.frames, 0u);
        ++seen;
    }
    // An empty folder would pass the loop without checking anything.
    EXPECT_GT(seen, 5);
}

TEST(Wav, MalformedFilesAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* why; // empty: accepted
    };
    std::string threeChannels = wav(8);
    put16(threeChannels, 22, 3);
    // The frame size follows the channels, 3 * 2 = 6, so that the channel count is the only thing
    // wrong.
    put16(threeChannels, 32, 6);
    std::string compressed = wav(8);
    put16(compressed, 20, 0x55); // MP3 inside a WAV
    std::string hugeChunk = wav(8);
    // The end of this chunk, worked out in 32 bits, would wrap round: 44 + 0xFFFFFFF0 gives 28,
    // which seems to lie inside the 60-byte file. The size has to be compared without that
    // overflow.
    put32(hugeChunk, 40, 0xFFFFFFF0u);
    std::string halfFrame = wav(8);
    // At 2 bytes a frame, 15 bytes are 7 frames and one byte over.
    put32(halfFrame, 40, 15);
    std::string noFormat = wav(8);
    // With its name changed, the format chunk is one to skip, and the data chunk is then met with
    // no format known.
    noFormat.replace(12, 4, "junk");
    std::string badRate = wav(8);
    put32(badRate, 24, 0);
    std::string badAlign = wav(8);
    // One 16-bit channel needs a frame size of 2, so 7 contradicts the other fields.
    put16(badAlign, 32, 7);
    // Each broken file differs from the good one in one respect, so the reason can be matched. Cut
    // to 12 bytes, only the RIFF and WAVE marks remain; cut to 50, the data chunk claims 16 bytes
    // but has 6.
    const Case cases[] = {
        {"good", wav(8), ""},
        {"empty", "", "not a WAV file"},
        {"only a header", wav(8).substr(0, 12), "no format chunk"},
        {"cut inside the data", wav(8).substr(0, 50), "runs past the end"},
        {"three channels", threeChannels, "3 channels"},
        {"not PCM", compressed, "not plain PCM"},
        {"chunk size past the file", hugeChunk, "runs past the end"},
        {"data ends inside a frame", halfFrame, "ends inside a frame"},
        {"data before its format", noFormat, "before its format"},
        {"rate 0", badRate, "sample rate 0"},
        {"frame size wrong", badAlign, "frame size"},
        {"no data", wav(0), "no sound data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavFormat f;
        std::string why;
        bool ok = checkWav(c.bytes, f, why);
        if (*c.why == '\0') {
            EXPECT_TRUE(ok) << why;
            // The frame count comes from the data size: 16 bytes / 2 = 8.
            EXPECT_EQ(f.frames, 8u);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}
} // namespace
