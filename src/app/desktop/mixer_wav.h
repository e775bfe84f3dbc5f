#pragma once
// Sound files are checked here before the mixer sees them: only plain PCM WAV files, whose
// chunks and sizes agree, reach its decoders (it would otherwise try every format it knows on
// whatever bytes it is given).
#include <cstddef>
#include <string>
#include <string_view>

namespace carpark::desktop {

struct WavFormat {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::size_t frames = 0;
};

/// True when bytes are a RIFF/WAVE file of integer PCM (8, 16, 24 or 32 bits) or 32-bit float,
/// 1 or 2 channels at 8,000..192,000 Hz, with a "fmt " chunk before a "data" chunk that lies
/// inside the file and holds whole frames; else false with the reason in why.
bool checkWav(std::string_view bytes, WavFormat& format, std::string& why);

} // namespace carpark::desktop
