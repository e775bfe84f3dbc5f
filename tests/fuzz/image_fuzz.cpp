// Image files (textures and sprites): any input decodes to a whole image or is refused with a
// message.
#include "app/desktop/image_io.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    carpark::desktop::ImageRgba image;
    std::string error;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (carpark::desktop::decodeImage(bytes, "fuzz.png", image, error)) {
        // The pixels are all there: the drawers upload width * height * 4 bytes.
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != static_cast<std::size_t>(image.width) *
                                       static_cast<std::size_t>(image.height) * 4) {
            __builtin_trap();
        }
        carpark::desktop::flipRows(image);
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
