// Font files: any input is refused with a message or loads, and then bakes an atlas, lays out
// text and draws a glyph without a bad read.
#include "app/desktop/font.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace carpark::desktop;
    std::string error;
    std::unique_ptr<Font> font =
        Font::fromBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.ttf", error);
    if (!font) {
        return error.empty() ? __builtin_trap(), 0 : 0; // a refusal always says why
    }
    // A small size keeps each run quick; the glyph outlines are read the same at any size.
    FontAtlas atlas(*font, 9);
    layoutText(atlas,
               "Park \xE2\x82\xAC"
               "500 AV ?\n\xE4\xB8\xAD",
               {0, 0, 60, 40}, platform::TextAlign::MiddleCenter);
    int w = 0, h = 0;
    font->rasterize(U'P', 12, w, h);
    return 0;
}
