#pragma once
// What identifies one version of a file, so that a parse kept from it can be trusted later.
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform::detail {

/// A write changes the size, a time or the inode.
struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::filesystem::path& p);

/// A file written in the last few seconds may be written again within the file system's
/// timestamp granularity (a few milliseconds here, two seconds on FAT) without its stamp
/// changing; such a file is not trusted until it has settled.
bool isSettled(const FileStamp& s);
/// How long a file must have been left alone to be settled; 3 s.
void setSettleTime(double seconds);

/// The path made absolute, or as given when that fails.
std::filesystem::path absoluteOf(const std::filesystem::path& p);

/// A file a parse came from: a prefab by the name the scene used, or the scene file itself.
struct SourceFile {
    std::string prefab; // empty for the scene file itself
    std::filesystem::path file;
    FileStamp stamp;
};

} // namespace platform::detail
