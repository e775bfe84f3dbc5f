#pragma once
// Test fixtures: a headless engine with every type registered, a temporary data directory with
// an open preference store, and a log recorder.
#include "platform/engine.h"
#include "platform/log.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

/// Records log lines while alive; restores the previous sink after.
class LogRecorder {
  public:
    LogRecorder();
    ~LogRecorder();
    std::vector<std::pair<platform::LogLevel, std::string>> lines;
    bool contains(std::string_view fragment) const;
    int errorCount() const;

  private:
    platform::Log::Sink m_previous;
};

/// A temporary directory removed on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

/// A headless engine with the standard systems, every component type registered, the shipped
/// content root, and a fresh preference store in a temporary directory.
class TestWorld {
  public:
    explicit TestWorld(bool standardSystems = true);
    ~TestWorld();
    platform::Engine& engine() { return *m_engine; }
    /// Runs n frames of 1/60 s.
    void stepFrames(int n);
    /// Runs frames of 1/60 s until this much game time has passed.
    void runFor(double seconds);
    /// Loads a scene from JSON text and makes it active; fails the test on errors.
    platform::Scene& loadSceneText(const std::string& json);
    const TempDir& dataDir() const { return m_dir; }
    /// Closes and reopens the preference store on the same file.
    void reopenStore();

  private:
    TempDir m_dir;
    std::unique_ptr<platform::Engine> m_engine;
};

/// The repository's content folder.
std::filesystem::path contentRoot();

/// Two scene objects to splice into a scene's "objects": a wide ground, and at the origin, heading
/// +z on the car layer, a plain car (1.2 t, a 1.8 x 1.2 x 4 m box, four wheels). `carChildren`
/// adds children of the car after its wheels, each with a leading comma.
std::string carOnGroundJson(std::string_view carChildren = {});

} // namespace testsupport
