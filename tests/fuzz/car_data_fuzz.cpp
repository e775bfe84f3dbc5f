// The car data file's first line: any bytes give a name or none, never a crash, and a name
// never holds a colon or a line end.
#include "garage/read_from_text_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto name = carpark::ReadFromTextFile::nameFromFile(bytes);
    if (name && name->find_first_of(":\r\n") != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
