/*
 * Walks the chunks of a WAV file held in memory and checks its headers, without looking at the
 * samples. Fields are read by two little-endian helpers that do no bounds checks, so a size check
 * has to come before each read. The format is stored when its chunk is met but judged only at the
 * data chunk, where the walk ends. On failure the format may therefore be partly filled, while the
 * frame count is set only on success.
 */
#include "app/desktop/mixer_wav.h"

#include <cstdint>

namespace carpark::desktop {
namespace {
// Needs four bytes from at. Each goes through unsigned char because a signed char of 0x80 or more
// would spread its sign over the higher bytes. Example: 44 AC 00 00 gives 0xAC44, which is 44100.
std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;
} // namespace

bool checkWav(std::string_view bytes, WavFormat& format, std::string& why) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        why = "not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    bool haveFormat = false;
    std::uint16_t tag = 0;
    std::uint16_t blockAlign = 0;
    std::size_t at = 12;
    // Chunks follow one another, each padded to an even length.
    while (bytes.size() - at >= 8) {
        std::string_view id = bytes.substr(at, 4);
        std::uint32_t size = le32(bytes, at + 4);
        std::size_t body = at + 8;
        // Compared with what remains, not as body + size, which could overflow a 32-bit size_t.
        // The loop condition has already ensured that body is not past the end.
        if (size > bytes.size() - body) {
            why = "the \"" + std::string(id) + "\" chunk runs past the end of the file";
            return false;
        }
        if (id == "fmt ") {
            // Sixteen bytes reach through the last field read below, the bits per sample at offset
            // 14.
            if (size < 16) {
                why = "the format chunk is too short";
                return false;
            }
            tag = le16(bytes, body);
            format.channels = le16(bytes, body + 2);
            format.sampleRate = static_cast<int>(le32(bytes, body + 4));
            blockAlign = le16(bytes, body + 12);
            format.bitsPerSample = le16(bytes, body + 14);
            if (tag == kExtensible && size >= 40) {
                tag = le16(bytes, body + 24); // the sub-format's first two bytes
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                why = "the sound data comes before its format";
                return false;
            }
            const bool integer =
                tag == kPcm && (format.bitsPerSample == 8 || format.bitsPerSample == 16 ||
                                format.bitsPerSample == 24 || format.bitsPerSample == 32);
            const bool floating = tag == kFloat && format.bitsPerSample == 32;
            if (!integer && !floating) {
                why = "not plain PCM (format " + std::to_string(tag) + ", " +
                      std::to_string(format.bitsPerSample) + " bits)";
                return false;
            }
            if (format.channels < 1 || format.channels > 2) {
                why = std::to_string(format.channels) + " channels; sounds have 1 or 2";
                return false;
            }
            if (format.sampleRate < 8000 || format.sampleRate > 192000) {
                why = "sample rate " + std::to_string(format.sampleRate) +
                      " Hz is outside 8000..192000";
                return false;
            }
            // Two channels of 16 bits make 4 bytes. With the channels and bits checked above, a
            // match also means blockAlign is at least 1, so the remainder and division below
            // cannot divide by zero.
            if (blockAlign != format.channels * format.bitsPerSample / 8) {
                why = "the frame size does not match the channels and sample size";
                return false;
            }
            if (size == 0 || size % blockAlign != 0) {
                why = size == 0 ? "no sound data" : "the sound data ends inside a frame";
                return false;
            }
            format.frames = size / blockAlign;
            return true;
        }
        at = body + size + (size & 1u);
        // An odd-sized last chunk may lack its pad byte: 5 bytes at offset 20 of a 25-byte file
        // put at on 26. Going on would wrap the unsigned subtraction in the loop condition to a
        // huge number.
        if (at > bytes.size()) {
            break;
        }
    }
    why = haveFormat ? "no sound data chunk" : "no format chunk";
    return false;
}

} // namespace carpark::desktop
