/*
 * Snapshots a file's identity, size and times, and judges from those times whether it has been
 * left alone long enough.
 */
#include "platform/detail/file_stamp.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

namespace platform::detail {
namespace {
std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

std::int64_t g_settleNs = 3'000'000'000;
} // namespace

FileStamp stampOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        return {};
    }
    FileStamp s;
    s.exists = true;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.modifiedNs = nanoseconds(st.st_mtim);
    s.changedNs = nanoseconds(st.st_ctim);
    return s;
}

// The later time counts: with the initial 3 s, a file modified 10 s ago but changed 1 s ago is not
// settled, nor is one stamped in the future.
bool isSettled(const FileStamp& s) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - std::max(s.modifiedNs, s.changedNs) >= g_settleNs;
}

void setSettleTime(double seconds) {
    g_settleNs = static_cast<std::int64_t>(std::max(seconds, 0.0) * 1e9);
}

// Keeps the path as given when it cannot be made absolute.
std::filesystem::path absoluteOf(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path a = std::filesystem::absolute(p, ec);
    return ec ? p : a;
}

} // namespace platform::detail
