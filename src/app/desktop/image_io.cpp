#include "app/desktop/image_io.h"

#include "platform/resources.h"

#include <algorithm>

#include <png.h>

// Screenshots are only written, never read back by the game, so the writer stays stb's; it stays
// private to this file so no other library's copy can clash.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace carpark::desktop {

namespace {
/// The first chunk that claims more bytes than the file has left, as a message; empty when
/// there is none. libpng takes memory for a text chunk's claimed length before it reads it (a
/// 300-byte file asked for 1.8 GB), so a claim the file cannot hold is refused here first.
std::string chunkPastTheEnd(std::string_view bytes) {
    std::size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::size_t length =
            (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::size_t left = bytes.size() - at - 8;
        if (length + 4 > left) { // the data and its checksum
            return "the " + std::string(type) + " chunk claims " + std::to_string(length) +
                   " bytes, more than the " + std::to_string(left) + " left in the file";
        }
        if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    return {};
}
} // namespace

bool loadImage(const std::filesystem::path& file, ImageRgba& out, std::string& error) {
    std::string bytes, why;
    if (!platform::Resources::readFile(file, bytes, why)) {
        error = file.string() + ": " + why;
        return false;
    }
    return decodeImage(bytes, file.string(), out, error);
}

bool decodeImage(std::string_view bytes, const std::string& name, ImageRgba& out,
                 std::string& error) {
    // libpng's simplified reader reports every fault through its return value and message, and
    // reads the data chunks in small pieces, whatever length they claim.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (bytes.size() < 8 ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
        error = name + ": not a PNG file";
        return false;
    }
    if (std::string why = chunkPastTheEnd(bytes); !why.empty()) {
        error = name + ": " + why;
        return false;
    }
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = name + ": " + image.message;
        return false;
    }
    // The header's size is checked before any memory is taken for the pixels.
    if (image.width > kMaxImageSide || image.height > kMaxImageSide) {
        error = name + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels, more than " + std::to_string(kMaxImageSide) + " a side";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        // finish_read frees its state itself when it fails.
        error = name + ": " + image.message;
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels = std::move(pixels);
    return true;
}

bool savePng(const std::filesystem::path& file, const ImageRgba& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        error = file.string() + ": empty or malformed image";
        return false;
    }
    if (!stbi_write_png(file.c_str(), image.width, image.height, 4, image.pixels.data(),
                        image.width * 4)) {
        error = file.string() + ": cannot be written";
        return false;
    }
    return true;
}

void flipRows(ImageRgba& image) {
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height / 2; ++y) {
        std::uint8_t* a = image.pixel(0, y);
        std::uint8_t* b = image.pixel(0, image.height - 1 - y);
        std::swap_ranges(a, a + row, b);
    }
}

} // namespace carpark::desktop
