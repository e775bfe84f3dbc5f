#pragma once
// Packaged content: files under the content root, records loaded by name.
#include "platform/reflection.h"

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
    /// The whole file, or nothing (with a logged error) when it cannot be read.
    static std::optional<std::string> readText(std::string_view relative);
    /// The first line of a text file, without its line end; nothing when unreadable.
    static std::optional<std::string> readFirstLine(std::string_view relative);
    /// Fills a registered record from "Resources/<name>.json". False, with one logged error
    /// naming the file and field, when the file is missing or a value is bad.
    static bool loadRecord(std::string_view name, const TypeDesc& type, void* record);
    template <class T> static bool loadRecord(std::string_view name, T& record) {
        const TypeDesc* d = TypeRegistry::find(typeid(T));
        return d && loadRecord(name, *d, &record);
    }
};

} // namespace platform
