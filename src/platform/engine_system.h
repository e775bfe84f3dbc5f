#pragma once
// A piece of the engine that takes part in the frame (physics, UI, audio, adverts, input).
// See docs/frame_order.md for where each hook runs.

namespace platform {

class Scene;

class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    /// Frame start: gather input.
    virtual void beginFrame() {}
    /// After input: pointer events reach the UI; GUI-event components run after this.
    virtual void dispatchUi() {}
    /// One physics step of dt seconds, after the per-step callbacks.
    virtual void physicsStep(float dt) { (void)dt; }
    /// After the after-frame callbacks, before scene changes and destruction.
    virtual void endFrame() {}
    /// A scene has just become the active scene (its objects are live).
    virtual void sceneActivated(Scene& scene) { (void)scene; }
    /// A scene is about to be unloaded (its objects are still alive).
    virtual void sceneUnloading(Scene& scene) { (void)scene; }
    /// True while the game must stand still: asked at the start of each frame.
    virtual bool holdsGame() const { return false; }
};

} // namespace platform
