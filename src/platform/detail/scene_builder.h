#pragma once
// Builds a scene from a scene file in steps, so an asynchronous load spreads its work over
// frames: parse (prefabs expanded), create objects and components, then set their fields.
#include "platform/scene.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class SceneBuilder {
  public:
    SceneBuilder(std::string sceneName, int buildIndex);
    ~SceneBuilder();

    /// Reads a scene file: a path relative to the content root, or an absolute one.
    bool parse(const std::filesystem::path& file);
    bool parseText(std::string_view text, std::string fileName);
    bool isParsed() const;
    /// Does up to units pieces of work (an object created or its fields set); false on error.
    bool buildSome(std::size_t units);
    bool isBuilt() const;
    /// 0..1 of the work done after parsing.
    float fractionBuilt() const;
    /// parse + every build step.
    bool buildAll(const std::filesystem::path& file);
    /// The built scene (not live yet).
    std::unique_ptr<Scene> takeScene();
    const std::vector<std::string>& errors() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
