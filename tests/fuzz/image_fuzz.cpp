// Image files (textures and sprites): any input decodes to a whole image or is refused with a
// message.
#include "app/desktop/image_io.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {
std::uint32_t crc32(const char* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= static_cast<unsigned char>(p[i]);
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
    }
    return ~c;
}

/// The same bytes with every whole chunk's checksum made right. The decoder is not built with
/// coverage, so without this almost every mutation would stop at a checksum and never reach
/// the chunk readers behind it.
std::string withChunkChecksums(std::string bytes) {
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::size_t length =
            (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
        if (length > bytes.size() - at - 12) {
            break;
        }
        const std::uint32_t crc = crc32(bytes.data() + at + 4, length + 4);
        for (int k = 0; k < 4; ++k) {
            bytes[at + 8 + length + static_cast<std::size_t>(k)] =
                static_cast<char>(crc >> (24 - 8 * k));
        }
        at += 12 + length;
    }
    return bytes;
}

void decode(std::string_view bytes) {
    carpark::desktop::ImageRgba image;
    std::string error;
    if (carpark::desktop::decodeImage(bytes, "fuzz.png", image, error)) {
        // The pixels are all there: the drawers upload width * height * 4 bytes.
        if (image.width <= 0 || image.height <= 0 ||
            image.width > static_cast<int>(carpark::desktop::kMaxImageSide) ||
            image.height > static_cast<int>(carpark::desktop::kMaxImageSide) ||
            image.pixels.size() != static_cast<std::size_t>(image.width) *
                                       static_cast<std::size_t>(image.height) * 4) {
            __builtin_trap();
        }
        carpark::desktop::flipRows(image);
    } else if (error.empty()) {
        __builtin_trap(); // a refusal always says why
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    decode(bytes);
    const std::string fixed = withChunkChecksums(std::string(bytes));
    if (fixed != bytes) {
        decode(fixed);
    }
    return 0;
}
