#pragma once
// Packaged content: files under the content root, records loaded by name.
#include "platform/reflection.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Resources {
  public:
    static void setContentRoot(std::filesystem::path root);
    static const std::filesystem::path& contentRoot();
    /// A content path from a relative one; empty when it is absolute or leaves the content root.
    static std::filesystem::path resolve(std::string_view relative);
    /// The most a file the game loads may hold; nothing shipped comes near it, and a file that
    /// keeps growing (a device, a log) must not take the memory with it.
    static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
    /// Reads a whole file the game loads: a content path, or an absolute one a caller chose.
    /// A file inside the content folder must stay inside it once links are followed; only
    /// regular files are read, up to kMaxFileBytes. False with the reason in why ("cannot be
    /// read", "is not a regular file", ...), meant to follow the file's name.
    static bool readFile(const std::filesystem::path& file, std::string& out, std::string& why);
    /// The whole file, or nothing (with a logged error) when it cannot be read.
    static std::optional<std::string> readText(std::string_view relative);
    /// The first line of a text file, without its line end; nothing when unreadable.
    static std::optional<std::string> readFirstLine(std::string_view relative);
    /// Fills a registered record from "Resources/<name>.json". False, with one logged error
    /// naming the file and field, when the file is missing or a value is bad. A key written
    /// twice is read as its last value, with a warning naming the file and object path.
    static bool loadRecord(std::string_view name, const TypeDesc& type, void* record);
    template <class T> static bool loadRecord(std::string_view name, T& record) {
        const TypeDesc* d = TypeRegistry::find(typeid(T));
        return d && loadRecord(name, *d, &record);
    }
};

} // namespace platform
