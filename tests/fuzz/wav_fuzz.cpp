// Sound files: the check before the mixer accepts only what it describes, else says why.
#include "app/desktop/mixer_wav.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    carpark::desktop::WavFormat format;
    std::string why;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (carpark::desktop::checkWav(bytes, format, why)) {
        // What it accepts holds whole frames inside the file.
        std::size_t frameBytes = static_cast<std::size_t>(format.channels) *
                                 static_cast<std::size_t>(format.bitsPerSample / 8);
        if (format.frames == 0 || frameBytes == 0 || format.frames * frameBytes > size) {
            __builtin_trap();
        }
    } else if (why.empty()) {
        __builtin_trap();
    }
    return 0;
}
