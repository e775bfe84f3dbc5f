#pragma once
#include "platform/scene_object.h"
#include "platform/value.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A loaded scene: its root objects in order, its name and build index.
class Scene {
  public:
    Scene(std::string name, int buildIndex) : m_name(std::move(name)), m_buildIndex(buildIndex) {}
    ~Scene();
    const std::string& name() const { return m_name; }
    /// Index in the build list, or -1 for a scene made in code.
    int buildIndex() const { return m_buildIndex; }
    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return m_roots; }
    /// Root object by name, active or not.
    SceneObject* findRoot(std::string_view name) const;
    /// Object by path "/Root/Child/..." from the scene root, active or not.
    SceneObject* findPath(std::string_view path) const;
    /// A top-level section of the scene file other than its objects ("physics" ...), or null.
    const Value* section(std::string_view name) const;
    /// True while the scene's objects take part in frames (the active and the kept scene).
    bool isLive() const { return m_live; }

  private:
    friend class SceneObject;
    friend class Engine;
    friend class SceneBuilder;
    std::string m_name;
    int m_buildIndex;
    std::vector<std::unique_ptr<SceneObject>> m_roots;
    Value::Object m_sections;
    bool m_live = false;
};

/// The state of an asynchronous scene load, shared by the loader and whoever waits on it.
class AsyncLoad {
  public:
    struct State;
    explicit AsyncLoad(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    /// 0..1; holds at 0.9 until activation is allowed and the scene replaces the active one.
    float progress() const;
    /// True once the new scene is the active scene.
    bool isDone() const;
    /// The activation gate: while false the loaded scene waits at 0.9.
    bool allowActivation() const;
    void setAllowActivation(bool allow);
    const std::shared_ptr<State>& state() const { return m_state; }

  private:
    std::shared_ptr<State> m_state;
};

/// One entry of the build list.
struct BuildEntry {
    std::string name;
    std::filesystem::path file; // relative to the content root
};

/// Scene loading by name or build index. Loads take effect in the scene-change pass at the end
/// of the frame (docs/frame_order.md).
class Scenes {
  public:
    /// Reads a build list file: "scenes", an array of {"name", "file"}, and an optional "start"
    /// naming one of them. False (with a logged error naming the file) when it is bad.
    static bool loadBuildList(const std::filesystem::path& file);
    static const std::vector<BuildEntry>& buildList();
    /// Build index of the scene the program begins with: the one the list's "start" names,
    /// else 0.
    static int startIndex();
    /// Build index of a scene name, or -1.
    static int indexOf(std::string_view name);

    /// Replaces the active scene at the end of this frame. False when no such scene exists.
    static bool load(std::string_view name);
    static bool load(int buildIndex);
    /// Starts loading over the following frames; the scene activates once the gate is open.
    /// An unknown scene gives a load that never completes, with a logged error.
    static AsyncLoad loadAsync(std::string_view name);
    static AsyncLoad loadAsync(int buildIndex);

    /// The active scene (never null while an engine runs).
    static Scene& active();
    /// Build index of the active scene (-1 for a scene made in code).
    static int activeBuildIndex();
};

} // namespace platform
