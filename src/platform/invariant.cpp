#include "platform/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace platform::detail {

void invariantFailed(const char* what, const char* file, int line) {
    // Straight to stderr: the log's sink is game state too, and may be what broke.
    std::fprintf(stderr, "carpark: internal error: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace platform::detail
