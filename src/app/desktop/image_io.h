#pragma once
// PNG reading and writing. Rows run top to bottom, four bytes a pixel (RGBA).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace carpark::desktop {

struct ImageRgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t* pixel(int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)) *
                       4];
    }
};

/// No texture or sprite comes near this; a file claiming more is refused.
inline constexpr unsigned kMaxImageSide = 8192;

/// Reads a PNG file as RGBA (at most kMaxImageSide pixels a side); false with a message naming
/// the file when it cannot be read or decoded, leaving out as it was.
bool loadImage(const std::filesystem::path& file, ImageRgba& out, std::string& error);
/// The same from a file's bytes; name names the message.
bool decodeImage(std::string_view bytes, const std::string& name, ImageRgba& out,
                 std::string& error);
/// Writes a PNG; false with a message when the file cannot be written.
bool savePng(const std::filesystem::path& file, const ImageRgba& image, std::string& error);
/// Turns the image upside down (OpenGL reads rows bottom to top).
void flipRows(ImageRgba& image);

} // namespace carpark::desktop
