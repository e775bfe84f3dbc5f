#pragma once
// The engine: the active scene, the clock, the frame loop and its systems. One engine runs at a
// time; game code reaches it through the static services (Scenes, Time, SceneObject::find ...).
#include "platform/engine_system.h"
#include "platform/scene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace platform {

class Component;
class Engine;

/// Runs the frames of a replay in place of the real ones: the front end's frame of real
/// duration goes to pace(), which runs recorded frames (Engine::runFrame, now passed through)
/// or an idle frame (Engine::runIdleFrame) at the replay's own speed.
class FramePacer {
  public:
    virtual ~FramePacer() = default;
    virtual void pace(Engine& engine, float seconds) = 0;
};

class Engine {
  public:
    struct Options {
        float fixedStep = 0.02f;
        float maxFrameDuration = 0.1f; // at most five steps owed by one frame
        std::uint32_t seed = 12345;
        int asyncObjectsPerFrame = 200; // objects an asynchronous load builds in one frame
    };

    Engine();
    explicit Engine(const Options& options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The running engine; asserts that one exists.
    static Engine& current();
    static bool exists();

    /// Adds a system; systems run in the order added.
    template <class T, class... Args> T& addSystem(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *s;
        m_systems.push_back({typeid(T), std::move(s)});
        return ref;
    }
    /// The system of type T, or null.
    template <class T> T* system() const {
        for (auto& [type, s] : m_systems) {
            if (type == typeid(T)) {
                return static_cast<T*>(s.get());
            }
        }
        return nullptr;
    }

    /// Runs one frame of the given real duration in seconds.
    void runFrame(float seconds);
    /// Runs n frames at the fixed frame duration of headless runs.
    void runFrames(int n, float seconds = 1.0f / 60.0f);
    /// Runs frames of the given duration until the game time has advanced by seconds
    /// (or the time scale stops it: at most maxFrames frames).
    void runFor(double seconds, float frame = 1.0f / 60.0f, int maxFrames = 1000000);

    /// While set, runFrame hands its frames to the pacer (null: runs them itself).
    void setFramePacer(FramePacer* pacer) { m_pacer = pacer; }
    FramePacer* framePacer() const { return m_pacer; }
    /// A frame in which the game stands still, as behind a full-screen advert: input, the UI's
    /// clicks and the systems' end of frame only.
    void runIdleFrame() { runHeldFrame(); }

    /// The clock a recorded attempt starts from, so that a replay meets every wait and step at
    /// the same frame as the attempt did.
    struct Clock {
        double time = 0;
        double accumulator = 0; // game time owed to the next physics step
        float timeScale = 1;
    };
    Clock clock() const;
    void setClock(const Clock& clock);

    /// Loads a build-list scene at once, outside the frame (program start, tests).
    bool loadSceneNow(int buildIndex);
    /// Makes an empty scene active at once.
    Scene& newScene(std::string name = "Untitled");
    Scene& activeScene() { return *m_scene; }
    /// Replaces the active scene at once: the old one is unloaded, the new one goes live.
    void activateScene(std::unique_ptr<Scene> scene);

    /// Quit was asked for (App::quit).
    bool quitRequested() const { return m_quit; }
    void requestQuit() { m_quit = true; }
    /// Why a scene asked for while the game ran could not be loaded (it names the file);
    /// empty while every load has worked. Such a failure also asks to quit: the game cannot
    /// go on from a scene that never comes.
    const std::string& loadFailure() const { return m_loadFailure; }

    // Used by SceneObject and Component; not for game code.
    void objectActivated(SceneObject& object);
    void componentEnabled(Component& c);
    void componentDisabled(Component& c);
    void componentDestroyed(Component& c);
    void queueDestroy(SceneObject& object);
    void keepAcrossLoads(SceneObject& root);
    /// The scene that holds objects kept across loads.
    Scene& keptScene() { return *m_kept; }

    struct Impl;
    Impl& impl() { return *m_impl; }

  private:
    struct Passes;
    void runHeldFrame();
    void runScheduledCalls();
    void runSequences();
    void applySceneChanges();
    void applyDestruction();

    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<Scene> m_scene;
    std::unique_ptr<Scene> m_kept;
    std::vector<std::pair<std::type_index, std::unique_ptr<EngineSystem>>> m_systems;
    bool m_quit = false;
    FramePacer* m_pacer = nullptr;
    bool m_pacing = false;
    std::string m_loadFailure;
    std::string m_lastLoadError; // the first error of the last failed loadSceneNow
    void failLoad(const std::string& error);
    friend class Scenes;
    friend class Time;
    friend class Component;
    friend class SceneObject;
};

} // namespace platform
