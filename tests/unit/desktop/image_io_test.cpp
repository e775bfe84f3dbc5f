// Decoding image files from memory.
#include "app/desktop/image_io.h"

#include <gtest/gtest.h>

namespace {
// Found by image_fuzz: a BMP 0 pixels wide once decoded "successfully" to an empty image.
TEST(ImageIo, AnImageWithNoPixelsIsRefused) {
    // A 54-byte header (file header, then the 40-byte info header: width 0, height 2, one
    // plane, 24 bits, no compression), then pixel bytes.
    std::string bmp = std::string("BM\x4e\0\0\0\0\0\0\0\x36\0\0\0", 14) +
                      std::string("\x28\0\0\0\0\0\0\0\x02\0\0\0\x01\0\x18\0", 16) +
                      std::string(24, '\0') + std::string(24, '\xff');
    carpark::desktop::ImageRgba image;
    std::string error;
    EXPECT_FALSE(carpark::desktop::decodeImage(bmp, "flat.bmp", image, error));
    EXPECT_NE(error.find("flat.bmp: no pixels (0 x 2)"), std::string::npos) << error;
}
} // namespace
