#pragma once
// Builds a scene from a scene file in steps, so an asynchronous load spreads its work over
// frames: parse (prefabs expanded), create objects and components, then set their fields.
// The parsed, prefab-expanded form of a scene file is kept and shared by later loads of the
// same file while neither it nor any prefab it used has changed (size, times, inode).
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

    /// Drops the parsed scene files kept for later loads of the same file (a file that changed
    /// is parsed again anyway); for measurements of a first load.
    static void forgetParsedScenes();
    /// True when parse() took the kept parse of an unchanged file instead of reading it.
    bool reusedParse() const;
    /// How long ago a file must have last changed before its stamp is trusted: a file written
    /// again within the file system's time granularity keeps its stamp. 3 s; tests shorten it.
    static void setSettleTime(double seconds);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
