#pragma once
// Scene and prefab files (JSON) into scene objects. The format is in docs/content_format.md.
#include "platform/scene.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class SceneLoader {
  public:
    /// Reads a scene file (relative to the content root, or absolute) into a scene that is not
    /// live yet. Each problem is one line "file: /object/path: Type.field: message"; on any
    /// problem the result is null.
    static std::unique_ptr<Scene> loadFile(const std::filesystem::path& file, std::string name,
                                           int buildIndex, std::vector<std::string>& errors);
    /// The same from text; fileName only names the messages.
    static std::unique_ptr<Scene> loadText(std::string_view text, const std::string& fileName,
                                           std::vector<std::string>& errors);

    /// Handles a top-level section of scene files ("materials" ...) when a scene finishes
    /// loading, before it goes live. Problems go to errors as "section: message".
    using SectionHandler =
        std::function<void(Scene&, const Value&, std::vector<std::string>& errors)>;
    static void addSectionHandler(std::string name, SectionHandler handler);
};

} // namespace platform
