// Decoding image files from memory. The PNG files are built here byte by byte (stored, not
// compressed, data), so each damaged one differs from a good one in exactly the field at fault.
#include "app/desktop/image_io.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {
using carpark::desktop::decodeImage;
using carpark::desktop::ImageRgba;

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
    }
    return ~c;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s += static_cast<char>(v);
    }
    return s;
}

/// A chunk with its length and checksum.
std::string chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

std::string ihdr(std::uint32_t w, std::uint32_t h, int depth, int colour) {
    return chunk("IHDR", be32(w) + be32(h) + bytes({depth, colour, 0, 0, 0}));
}

/// A zlib stream of one stored block.
std::string zlibStored(const std::string& raw) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521u;
        b = (b + a) % 65521u;
    }
    const auto n = static_cast<int>(raw.size());
    const int nn = ~n & 0xffff;
    return bytes({0x78, 0x01, 0x01, n & 0xff, n >> 8, nn & 0xff, nn >> 8}) + raw +
           be32((b << 16) | a);
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::size_t kHeaderChunk = 25; // IHDR: length, type, 13 bytes, checksum

/// The data and end chunks of h rows (each given filter byte 0 in front).
std::string dataChunks(std::uint32_t h, const std::string& rows) {
    std::string raw;
    const std::size_t stride = rows.size() / h;
    for (std::uint32_t y = 0; y < h; ++y) {
        raw += '\0';
        raw += rows.substr(y * stride, stride);
    }
    return chunk("IDAT", zlibStored(raw)) + chunk("IEND", "");
}

/// A whole PNG of w x h pixels given its rows' bytes and chunks placed before the data.
std::string png(std::uint32_t w, std::uint32_t h, int depth, int colour, const std::string& rows,
                const std::string& extra = "") {
    return kSignature + ihdr(w, h, depth, colour) + extra + dataChunks(h, rows);
}

TEST(ImageIo, EveryKindOfPngDecodesToTheSameRgbaPixels) {
    // Two pixels, left then right: opaque red (black in grey), then a grey, half transparent
    // where the kind has alpha.
    struct Case {
        const char* what;
        std::string file;
        std::array<int, 8> rgba;
    };
    const std::string palette = chunk("PLTE", bytes({255, 0, 0, 128, 128, 128}));
    const Case cases[] = {
        {"rgba",
         png(2, 1, 8, 6, bytes({255, 0, 0, 255, 128, 128, 128, 100})),
         {255, 0, 0, 255, 128, 128, 128, 100}},
        {"rgb",
         png(2, 1, 8, 2, bytes({255, 0, 0, 128, 128, 128})),
         {255, 0, 0, 255, 128, 128, 128, 255}},
        {"grey", png(2, 1, 8, 0, bytes({0, 128})), {0, 0, 0, 255, 128, 128, 128, 255}},
        {"grey and alpha",
         png(2, 1, 8, 4, bytes({0, 255, 128, 100})),
         {0, 0, 0, 255, 128, 128, 128, 100}},
        {"palette", png(2, 1, 8, 3, bytes({0, 1}), palette), {255, 0, 0, 255, 128, 128, 128, 255}},
        {"palette with transparency",
         png(2, 1, 8, 3, bytes({0, 1}), palette + chunk("tRNS", bytes({255, 100}))),
         {255, 0, 0, 255, 128, 128, 128, 100}},
        {"2-bit palette",
         png(2, 1, 2, 3, bytes({0x10}), palette),
         {255, 0, 0, 255, 128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageRgba image;
        std::string error;
        ASSERT_TRUE(decodeImage(c.file, "two.png", image, error)) << error;
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        ASSERT_EQ(image.pixels.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(image.pixels[i], c.rgba[i]) << "byte " << i;
        }
    }
}

TEST(ImageIo, AScreenshotReadsBackAsWritten) {
    ImageRgba shot;
    shot.width = 3;
    shot.height = 2;
    for (int i = 0; i < 24; ++i) {
        shot.pixels.push_back(static_cast<std::uint8_t>(i * 10));
    }
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / "image_io_shot.png";
    std::string error;
    ASSERT_TRUE(carpark::desktop::savePng(file, shot, error)) << error;
    ImageRgba back;
    ASSERT_TRUE(carpark::desktop::loadImage(file, back, error)) << error;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, shot.pixels);
    std::filesystem::remove(file);
}

TEST(ImageIo, ABrokenFileIsRefusedWithItsNameAndLeavesTheImageAlone) {
    const std::string rows = bytes({255, 0, 0, 255, 128, 128, 128, 100});
    const std::string good = png(2, 1, 8, 6, rows);
    std::string badCrc = good;
    badCrc[kSignature.size() + kHeaderChunk - 4] ^= 1; // the header's checksum
    // Chunks claiming 2 GiB and 1.8 GB with 64 bytes behind them: the reader must not ask for
    // that memory (found by image_fuzz for the text chunk).
    const auto claimingChunk = [&](const char* type, std::uint32_t length) {
        return kSignature + ihdr(2, 1, 8, 6) + be32(length) + type + std::string(64, 'x');
    };
    // A header of three rows before the data of two.
    const std::string shortData = kSignature + ihdr(2, 3, 8, 6) + dataChunks(2, rows + rows);
    // Good data behind a header claiming a size: refused from the header alone, for taking
    // memory for the largest would need 40 GB.
    const auto claiming = [&](std::uint32_t w, std::uint32_t h) {
        return kSignature + ihdr(w, h, 8, 6) + dataChunks(1, rows);
    };
    struct Case {
        const char* what;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "not a PNG file"},
        {"a BMP", std::string("BM\x4e\0\0\0\0\0\0\0\x36\0\0\0", 14) + std::string(64, '\0'),
         "not a PNG file"},
        {"the signature only", kSignature, "read beyond end of data"},
        {"cut inside the header", good.substr(0, kSignature.size() + 12),
         "the IHDR chunk claims 13 bytes, more than the 4 left in the file"},
        {"a damaged header checksum", badCrc, "IHDR: CRC error"},
        {"cut inside the data", good.substr(0, good.size() - 20),
         "the IDAT chunk claims 20 bytes, more than the 16 left in the file"},
        {"a data chunk claiming 2 GiB", claimingChunk("IDAT", 0x7ffffff0u),
         "the IDAT chunk claims 2147483632 bytes, more than the 64 left in the file"},
        {"a text chunk claiming 1.8 GB", claimingChunk("tEXt", 1862270986u),
         "the tEXt chunk claims 1862270986 bytes, more than the 64 left in the file"},
        {"no data chunk", kSignature + ihdr(2, 1, 8, 6) + chunk("IEND", ""), "IEND: out of place"},
        {"a width of 0", claiming(0, 1), "Invalid IHDR data"},
        {"a bit depth RGBA cannot have", kSignature + ihdr(2, 1, 4, 6) + dataChunks(1, rows),
         "Invalid IHDR data"},
        {"too few rows in the data", shortData, "Not enough image data"},
        {"a header 100,000 pixels a side", claiming(100000, 100000),
         "100000 x 100000 pixels, more than 8192 a side"},
        {"one pixel too tall", claiming(1, carpark::desktop::kMaxImageSide + 1),
         "1 x 8193 pixels, more than 8192 a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageRgba image;
        image.width = 7;
        std::string error;
        EXPECT_FALSE(decodeImage(c.file, "Resources/sprites/bad.png", image, error));
        EXPECT_EQ(error, std::string("Resources/sprites/bad.png: ") + c.reason);
        EXPECT_EQ(image.width, 7);
        EXPECT_TRUE(image.pixels.empty());
    }
}
} // namespace
