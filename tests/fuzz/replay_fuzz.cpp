// Replay files: any bytes decode or are refused with a reason; what decodes encodes back to the
// same bytes. Each input is tried as it is and again with a matching checksum appended, so
// that the reader's checks behind the checksum are reached as well.
#include "platform/replay.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(std::string_view bytes) {
    platform::Replay replay;
    std::string why;
    if (!platform::decodeReplay(bytes, replay, why)) {
        if (why.empty()) {
            std::abort(); // a refusal always says why
        }
        return;
    }
    const std::string again = platform::encodeReplay(replay);
    platform::Replay twice;
    if (!platform::decodeReplay(again, twice, why) || platform::encodeReplay(twice) != again) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    platform::Fnv64 sum;
    sum.bytes(bytes.data(), bytes.size());
    const std::uint64_t d = sum.digest();
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<char>(d >> (8 * i)));
    }
    check(bytes);
    return 0;
}
