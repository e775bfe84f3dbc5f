#include "app/desktop/image_io.h"

#include "platform/resources.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The stb implementations stay private to this file, so no other library's copy can clash.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
// No texture or sprite comes near this; a header claiming more is refused before any memory is
// taken for it.
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#ifndef __clang__
// GCC 12 guesses uninitialised reads in stb's memory reader once it is inlined (it has none).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace carpark::desktop {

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
    int w = 0, h = 0, channels = 0;
    unsigned char* data =
        bytes.size() > static_cast<std::size_t>(INT_MAX)
            ? nullptr
            : stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                    static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) {
        const char* reason = stbi_failure_reason();
        error = name + ": " + (reason ? reason : "unreadable");
        return false;
    }
    if (w <= 0 || h <= 0) {
        // The BMP reader takes a width or height of 0; drawers need at least one pixel.
        stbi_image_free(data);
        error = name + ": no pixels (" + std::to_string(w) + " x " + std::to_string(h) + ")";
        return false;
    }
    out.width = w;
    out.height = h;
    out.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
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
