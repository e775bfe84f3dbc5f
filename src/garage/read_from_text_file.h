#pragma once
// Renames one garage vehicle from the first line of the car data file ("label:name").
#include "platform/component.h"
#include "platform/reflection.h"

#include <optional>
#include <string>
#include <string_view>

namespace carpark {

class ReadFromTextFile : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<ReadFromTextFile>& t);

    /// The car data file, relative to the content folder.
    static constexpr const char* kFile = "Assets/Resources/Car2.txt";

    int Car_Index = 0;

    void ApplyChanges();

    /// Field 1 of the colon-separated first line of a file's bytes (UTF-8, or UTF-16 with its
    /// byte-order mark), or nothing when there is none.
    static std::optional<std::string> nameFromFile(std::string_view bytes);
};

} // namespace carpark
