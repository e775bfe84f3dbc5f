/*
 * Keeps one attempt at a time, either recorded or replayed, in step with the engine's frame
 * callbacks. While recording, beginFrame stores the frame's duration and physicsStep the car's
 * input; while playing, the same callbacks move the frame and step cursors on, and applyActions
 * hands out stored actions before and after the steps. Frames are replayed either in one run by
 * playToEnd or from pace, which spends real time on them. beginPlaying has to come before
 * attachCar and playPaced, since it resets the car, speed and callbacks they set. endFrame saves
 * the clock from which the next attempt starts.
 */
#include "platform/replay_system.h"

#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/vehicle.h"

#include <algorithm>
#include <bit>

namespace platform {
namespace {

// At 4x and a slow frame a replay still catches up, without one real frame running for ever.
constexpr int kMaxFramesPerPace = 32;
// Frames an advert may hold a headless replay before it gives up.
constexpr int kMaxHeldFrames = 100000;
constexpr std::size_t kReservedFrames = 240; // a second at 240 frames a second, beyond steps

// Bit patterns are hashed instead of comparing values, so even 0 and -0 give different hashes.
void hashVec(Fnv64& h, Vec3 v) {
    h.value(std::bit_cast<std::uint32_t>(v.x));
    h.value(std::bit_cast<std::uint32_t>(v.y));
    h.value(std::bit_cast<std::uint32_t>(v.z));
}

} // namespace

// The hash depends on the order of the bodies as well as their state, so the same bodies visited
// in another order give another result. Disabled bodies add nothing at all.
std::uint64_t worldStateHash(const Scene& scene) {
    Fnv64 h;
    std::vector<RigidBody*> bodies;
    for (const auto& root : scene.roots()) {
        root->getComponentsInChildren(bodies, false);
    }
    for (RigidBody* body : bodies) {
        if (!body->isActiveAndEnabled()) {
            continue;
        }
        const Transform& t = body->object().transform();
        hashVec(h, t.position());
        const Quat q = t.rotation();
        hashVec(h, {q.x, q.y, q.z});
        h.value(std::bit_cast<std::uint32_t>(q.w));
        hashVec(h, body->velocity());
        hashVec(h, body->angularVelocity());
        h.value(static_cast<std::uint8_t>(body->isKinematic() ? 1 : 0));
    }
    return h.digest();
}

ReplaySystem::ReplaySystem() = default;
ReplaySystem::~ReplaySystem() = default;

ReplaySystem* ReplaySystem::current() {
    return Engine::exists() ? Engine::current().system<ReplaySystem>() : nullptr;
}

// Does nothing during playback, but replaces a recording already in progress. The head's lists of
// frames, steps, actions and poses are emptied, while its other contents, such as the setup, are
// kept.
void ReplaySystem::beginRecording(CarController& car, Replay head, std::size_t expectedSteps) {
    if (m_mode == Mode::Playing) {
        return;
    }
    m_rec = std::move(head);
    m_rec.fixedStep = Time::fixedDeltaTime();
    // The clock is the one saved before this frame, because this frame's own duration is stored
    // below as the first. Starting from the present clock would count that time twice on playback.
    m_rec.startTime = m_lastEndClock.time;
    m_rec.startAccumulator = m_lastEndClock.accumulator;
    m_rec.startTimeScale = m_lastEndClock.timeScale;
    m_rec.frames.clear();
    m_rec.steps.clear();
    m_rec.actions.clear();
    m_rec.poses.clear();
    // Frames at up to five a step, with a margin: a desktop at a high refresh rate.
    m_rec.frames.reserve(expectedSteps * 5 + kReservedFrames);
    m_rec.steps.reserve(expectedSteps);
    m_rec.poses.reserve(expectedSteps / Replay::kPoseEvery + 1);
    m_rec.actions.reserve(256);
    // This frame is the attempt's first.
    m_rec.frames.push_back(Time::unscaledDeltaTime());
    // Marking this frame as seen keeps beginFrame from storing its duration a second time.
    m_seenFrame = Time::frameCount();
    m_held = false;
    m_stepped = false;
    m_startTime = m_lastEndClock.time;
    // Wheel turns are kept from the attempt's start: small numbers, whatever the car did before.
    for (int i = 0; i < 4; ++i) {
        m_spinAtStart[static_cast<std::size_t>(i)] = car.wheelSpin(i);
    }
    m_car = &car;
    m_mode = Mode::Recording;
}

// The frame index is that of the last stored duration: with three frames stored, the action gets
// frame 2. beginRecording stores one at once, so the subtraction cannot wrap below zero.
void ReplaySystem::recordAction(std::uint8_t kind, std::int32_t value) {
    if (m_mode != Mode::Recording || kind == 0 || kind > Replay::kMaxActionKind) {
        return;
    }
    ReplayAction a;
    a.frame = static_cast<std::uint32_t>(m_rec.frames.size() - 1);
    // During a held frame the last stored frame has already finished, so the action belongs after
    // that frame's steps.
    a.phase = (m_held || m_stepped) ? ReplayAction::AfterSteps : ReplayAction::BeforeSteps;
    a.kind = kind;
    a.value = value;
    m_rec.actions.push_back(a);
}

// Hands the recording over by move and goes back to idle. When nothing is being recorded the
// caller gets a default Replay with an empty outcome.
Replay ReplaySystem::finishRecording(std::string outcome, double seconds,
                                     std::uint64_t finalHash) {
    Replay out;
    if (m_mode != Mode::Recording) {
        return out;
    }
    m_rec.outcome = std::move(outcome);
    m_rec.seconds = seconds;
    m_rec.finalHash = finalHash;
    out = std::move(m_rec);
    m_rec = Replay{};
    m_mode = Mode::Idle;
    m_car.reset();
    return out;
}

void ReplaySystem::cancelRecording() {
    if (m_mode == Mode::Recording) {
        m_rec = Replay{};
        m_mode = Mode::Idle;
        m_car.reset();
    }
}

double ReplaySystem::attemptSeconds() const {
    return m_mode == Mode::Idle ? 0.0 : Time::time() - m_startTime;
}

std::size_t ReplaySystem::attemptSteps() const {
    switch (m_mode) {
    case Mode::Recording:
        return m_rec.steps.size();
    case Mode::Playing:
        return m_step;
    case Mode::Idle:
        break;
    }
    return 0;
}

// The replay must not be null, as its clock is read here. The frame cursor starts at -1 because
// beginFrame advances it before the frame's actions are looked up, which makes the first frame 0.
void ReplaySystem::beginPlaying(std::shared_ptr<const Replay> replay, ActionHandler onAction) {
    cancelRecording();
    m_play = std::move(replay);
    m_onAction = std::move(onAction);
    m_finished = nullptr;
    m_frame = -1;
    m_step = 0;
    m_nextAction = 0;
    m_budget = 0;
    m_skip = false;
    m_speed = 1;
    m_car.reset();
    m_mode = Mode::Playing;
    m_startTime = m_play->startTime;
    Engine::current().setClock({m_play->startTime, m_play->startAccumulator,
                                m_play->startTimeScale});
}

// Sets the input for the coming step, normally step 0. physicsStep only supplies inputs for the
// steps after it, so without this the first step would run without its recorded input.
void ReplaySystem::attachCar(CarController& car) {
    if (m_mode != Mode::Playing) {
        return;
    }
    m_car = &car;
    // Only the recording drives it: no key, pad or on-screen control adds to what it says.
    car.playerControlled = false;
    if (m_step < m_play->steps.size()) {
        car.setInput(m_play->steps[m_step]);
    }
}

// The caller must have checked that a next frame exists. The cursor is moved by beginFrame, not
// here, so a held frame leaves it alone and the same duration is tried again.
bool ReplaySystem::runNextFrame(Engine& engine) {
    const long before = Time::frameCount();
    engine.runFrame(m_play->frames[static_cast<std::size_t>(m_frame + 1)]);
    // A held frame ran none of the game: the recorded frame is still to come.
    return Time::frameCount() != before;
}

// Held frames are counted over the whole run, not in a row. The mode stays Playing after the last
// frame and no finished callback is called, so ending the playback is left to the caller.
bool ReplaySystem::playToEnd(Engine& engine) {
    int held = 0;
    while (m_mode == Mode::Playing && m_play &&
           static_cast<std::size_t>(m_frame + 1) < m_play->frames.size()) {
        if (engine.quitRequested()) {
            return false;
        }
        if (!runNextFrame(engine) && ++held > kMaxHeldFrames) {
            return false;
        }
    }
    return true;
}

void ReplaySystem::playPaced(Engine& engine, float speed, Finished finished) {
    m_speed = speed;
    m_finished = std::move(finished);
    engine.setFramePacer(this);
}

// Only stores the request: playback begins in sceneActivated. A second call before then replaces
// the first.
void ReplaySystem::playAfterLoad(std::shared_ptr<const Replay> replay, ActionHandler onAction,
                                 Finished finished, Prepare prepare) {
    m_pending = std::make_unique<Pending>(Pending{std::move(replay), std::move(onAction),
                                                  std::move(finished), std::move(prepare)});
}

void ReplaySystem::sceneActivated(Scene& scene) {
    (void)scene;
    if (!m_pending) {
        return;
    }
    // Taken out of the member first, so that a later scene change does not start the same playback
    // again.
    std::unique_ptr<Pending> p = std::move(m_pending);
    beginPlaying(std::move(p->replay), std::move(p->onAction));
    playPaced(Engine::current(), 1.0f, std::move(p->finished));
}

// Real time times speed is saved up and spent on whole recorded frames. At 2x, 0.02 s adds 0.04 s,
// which pays for two frames of 0.016 s and leaves 0.008 s for the next call. Speed 0 adds nothing,
// while skipping ignores both the budget and the frame cap.
void ReplaySystem::pace(Engine& engine, float seconds) {
    // The playback's own controls first: a frame that lets the player's clicks reach them.
    engine.runIdleFrame();
    if (m_mode != Mode::Playing || !m_play) {
        engine.setFramePacer(nullptr);
        return;
    }
    const std::size_t total = m_play->frames.size();
    m_budget += static_cast<double>(seconds) * m_speed;
    for (int n = 0; static_cast<std::size_t>(m_frame + 1) < total &&
                    (m_skip || n < kMaxFramesPerPace);
         ++n) {
        const float next = m_play->frames[static_cast<std::size_t>(m_frame + 1)];
        if (!m_skip && m_budget < next) {
            break;
        }
        // A held frame costs no budget and ends this round, even when skipping; the next call
        // tries it again.
        if (!runNextFrame(engine)) {
            break;
        }
        m_budget = m_skip ? 0 : m_budget - next;
        if (m_mode != Mode::Playing) {
            return; // the scene changed under the playback
        }
    }
    // A player watching at 4x through a stall does not get a burst later.
    m_budget = std::min(m_budget, 0.25);
    if (static_cast<std::size_t>(m_frame + 1) >= total) {
        finishPlaying();
    }
}

// The callback is moved out and called last, once the state is idle, so a new playback started
// from it is not undone by stopPlaying.
void ReplaySystem::finishPlaying() {
    Finished finished = std::move(m_finished);
    m_finished = nullptr;
    stopPlaying();
    if (finished) {
        finished();
    }
}

// Removes the pacer only if it is still this one. The replay itself is kept, so playingReplay
// still returns it afterwards.
void ReplaySystem::stopPlaying() {
    if (Engine::exists() && Engine::current().framePacer() == this) {
        Engine::current().setFramePacer(nullptr);
    }
    if (m_mode == Mode::Playing) {
        m_mode = Mode::Idle;
    }
    m_car.reset();
    m_onAction = nullptr;
}

// An unchanged frame count means the game did not advance. Such a frame is neither stored nor
// counted, and m_stepped keeps its value from the last frame that ran.
void ReplaySystem::beginFrame() {
    const long frame = Time::frameCount();
    m_held = frame == m_seenFrame;
    if (m_held) {
        return;
    }
    m_seenFrame = frame;
    m_stepped = false;
    if (m_mode == Mode::Recording) {
        m_rec.frames.push_back(Time::unscaledDeltaTime());
    } else if (m_mode == Mode::Playing) {
        ++m_frame;
    }
}

// Stops at the first action of another frame or phase, so the list must be ordered by frame and,
// within a frame, by phase. An action whose turn has passed would block all those after it.
void ReplaySystem::applyActions(std::uint8_t phase) {
    if (m_mode != Mode::Playing || m_held || !m_play) {
        return;
    }
    const auto& actions = m_play->actions;
    while (m_nextAction < actions.size() &&
           actions[m_nextAction].frame == static_cast<std::uint32_t>(m_frame) &&
           actions[m_nextAction].phase == phase) {
        const ReplayAction a = actions[m_nextAction++];
        if (m_onAction) {
            m_onAction(a);
        }
    }
}

void ReplaySystem::dispatchUi() {
    applyActions(ReplayAction::BeforeSteps);
}

// Runs after the step: recording stores the input just used, while playing sets the next one.
// After the second step m_step is 2, and steps[2] drives the third. With no car, nothing is stored
// or counted.
void ReplaySystem::physicsStep(float dt) {
    (void)dt;
    m_stepped = true;
    CarController* car = m_car.get();
    if (!car) {
        return;
    }
    if (m_mode == Mode::Recording) {
        m_rec.steps.push_back(car->lastInput());
        // The input was stored just above, so poses are taken after steps 5, 10, 15 and so on.
        if (m_rec.steps.size() % Replay::kPoseEvery == 0) {
            const Transform& t = car->object().transform();
            ReplayPose pose{t.position(), t.rotation(), car->steeringAngle(), {}};
            for (int i = 0; i < 4; ++i) {
                const auto w = static_cast<std::size_t>(i);
                pose.spin[w] = car->wheelSpin(i) - m_spinAtStart[w];
            }
            m_rec.poses.push_back(pose);
        }
    } else if (m_mode == Mode::Playing) {
        ++m_step;
        if (m_step < m_play->steps.size()) {
            car->setInput(m_play->steps[m_step]);
        } else {
            // Past the last recorded step the car gets a default input, so the final recorded one
            // does not stay in force.
            car->setInput(DriveInput{});
        }
    }
}

// The clock is saved in every mode, since a recording may begin in the next frame.
void ReplaySystem::endFrame() {
    applyActions(ReplayAction::AfterSteps);
    if (Engine::exists()) {
        m_lastEndClock = Engine::current().clock();
    }
}

void ReplaySystem::sceneUnloading(Scene& scene) {
    (void)scene;
    // Returning early leaves a running recording in place for now; beginPlaying drops it when the
    // new scene becomes active.
    if (m_pending) {
        // The scene the pending playback asked for is coming: its objects start from the
        // attempt's store.
        if (Prepare prepare = std::move(m_pending->prepare)) {
            prepare();
        }
        return;
    }
    // An attempt left before its outcome is not kept; a playback ends with its scene.
    cancelRecording();
    if (m_mode == Mode::Playing) {
        // The playback was cut short, so its finished callback is dropped without being called.
        m_finished = nullptr;
        stopPlaying();
    }
}

} // namespace platform
