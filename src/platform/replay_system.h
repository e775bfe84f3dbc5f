#pragma once
// Records the attempt being played and plays a recorded one again. Recording keeps each
// frame's duration, the car's input after every physics step and the level actions the game
// reports; playing runs the same frames, feeds the car the same input before each step and
// takes the same actions at the same frames, so the world ends the same to the bit.
#include "platform/engine.h"
#include "platform/engine_system.h"
#include "platform/handle.h"
#include "platform/replay.h"

#include <array>
#include <functional>
#include <memory>

namespace platform {

class CarController;
class Scene;

/// Hash of what moves in the scene: every active rigid body's position, rotation, velocity,
/// spin and kinematic flag, in hierarchy order. Two runs that differ in one bit differ here.
std::uint64_t worldStateHash(const Scene& scene);

class ReplaySystem : public EngineSystem, private FramePacer {
  public:
    enum class Mode { Idle, Recording, Playing };
    /// Applies a recorded action while playing.
    using ActionHandler = std::function<void(const ReplayAction&)>;
    /// Called once the last recorded frame has run (the in-game playback).
    using Finished = std::function<void()>;

    /// The action code the chase camera records for its next view.
    static constexpr std::uint8_t kCameraViewAction = 1;

    ReplaySystem();
    ~ReplaySystem() override;
    /// The running engine's replay system, or null.
    static ReplaySystem* current();

    Mode mode() const { return m_mode; }
    bool recording() const { return m_mode == Mode::Recording; }
    bool playing() const { return m_mode == Mode::Playing; }

    // Recording. The attempt starts in the frame running now (a level controller's start),
    // from the clock as the previous frame left it; room for expectedSteps steps is reserved
    // here so that recording allocates nothing per step.
    void beginRecording(CarController& car, Replay head, std::size_t expectedSteps);
    /// Notes a level action taken now; nothing unless recording.
    void recordAction(std::uint8_t kind, std::int32_t value = 0);
    /// Ends the recording with its outcome and returns it.
    Replay finishRecording(std::string outcome, double seconds, std::uint64_t finalHash);
    /// Drops a recording in progress (the attempt was left).
    void cancelRecording();
    /// Game time since the recorded or played attempt started.
    double attemptSeconds() const;
    /// Physics steps the recorded or played attempt has run so far.
    std::size_t attemptSteps() const;
    /// The clock an attempt starting now starts from.
    Engine::Clock startClock() const { return m_lastEndClock; }

    // Playing. The caller has loaded the attempt's scene with its store; beginPlaying sets the
    // clock, and the level's controller hands over its car with attachCar at its start.
    void beginPlaying(std::shared_ptr<const Replay> replay, ActionHandler onAction);
    void attachCar(CarController& car);
    /// Runs every frame left, as fast as it can (headless). False when the engine would not
    /// run them (a quit, or frames held for too long).
    bool playToEnd(Engine& engine);
    /// In the window: frames run at speed times real time (0 holds), from the front end's
    /// frames; finished runs after the last one.
    void playPaced(Engine& engine, float speed, Finished finished);
    /// Puts in place what a played attempt starts from, just before its scene takes over.
    using Prepare = std::function<void()>;
    /// Plays paced at 1x from the next scene to become active (the caller asks for it, at once
    /// or over frames behind a loading screen); prepare runs as the old scene goes, before
    /// anything of the new one is created.
    void playAfterLoad(std::shared_ptr<const Replay> replay, ActionHandler onAction,
                       Finished finished, Prepare prepare = {});
    void setSpeed(float speed) { m_speed = speed; }
    float speed() const { return m_speed; }
    /// Runs the frames left at once (the player skips to the end).
    void skipToEnd() { m_skip = true; }
    /// Stops playing (the scene changes or the playback ends).
    void stopPlaying();
    const Replay* playingReplay() const { return m_play.get(); }
    /// Frames of the replay run so far.
    std::size_t framesPlayed() const { return m_frame < 0 ? 0 : static_cast<std::size_t>(m_frame + 1); }

    void beginFrame() override;
    void dispatchUi() override;
    void physicsStep(float dt) override;
    void endFrame() override;
    void sceneUnloading(Scene& scene) override;
    void sceneActivated(Scene& scene) override;

  private:
    void pace(Engine& engine, float seconds) override;
    bool runNextFrame(Engine& engine);
    void applyActions(std::uint8_t phase);
    void finishPlaying();

    Mode m_mode = Mode::Idle;
    Ref<CarController> m_car;
    Engine::Clock m_lastEndClock;
    long m_seenFrame = -1;
    bool m_held = false;      // this frame is held (an advert covers the game)
    bool m_stepped = false;   // this frame's physics steps have begun
    double m_startTime = 0;
    std::array<float, 4> m_spinAtStart{};

    Replay m_rec;

    std::shared_ptr<const Replay> m_play;
    ActionHandler m_onAction;
    Finished m_finished;
    long m_frame = -1;        // the replay frame running or last run
    std::size_t m_step = 0;   // steps of the replay run
    std::size_t m_nextAction = 0;
    float m_speed = 1;
    double m_budget = 0;      // real seconds owed to the replay's frames
    bool m_skip = false;
    struct Pending {
        std::shared_ptr<const Replay> replay;
        ActionHandler onAction;
        Finished finished;
        Prepare prepare;
    };
    std::unique_ptr<Pending> m_pending;
};

} // namespace platform
