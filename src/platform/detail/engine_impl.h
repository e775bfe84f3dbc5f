#pragma once
// The engine's private state. Included by the core's .cpp files only.
#include "platform/component.h"
#include "platform/engine.h"
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/sequence.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class SceneBuilder;

struct AsyncLoad::State {
    int buildIndex = -1;
    std::string name;
    float progress = 0;
    bool done = false;
    bool allowActivation = true;
    bool failed = false;
    std::unique_ptr<SceneBuilder> builder;
    ~State();
};

struct Engine::Impl {
    Options options;
    double time = 0;
    double accumulator = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    long frameCount = 0;

    // Per frame pass, the components whose object is active and which are enabled, in the
    // order they became so; a component leaves a pass's list for good once its type turns out
    // to have nothing for that pass. Slots of disabled components are nulled during a pass and
    // compacted after it.
    struct PassList {
        std::vector<Component*> components;
        bool holes = false;
    };
    PassList passes[Component::kPassCount];
    std::vector<Ref<Component>> startQueue;
    std::vector<Ref<SceneObject>> destroyQueue;
    std::vector<Ref<SceneObject>> destroyBatch; // trades places with destroyQueue while draining

    struct RunningSequence {
        Ref<Component> owner;
        Sequence::Handle handle;
    };
    std::vector<RunningSequence> sequences;
    // Sequences being resumed, innermost last, each with whether it was stopped from inside a
    // resume: a running coroutine frame cannot be destroyed, so it ends when its resume returns.
    std::vector<std::pair<Sequence::Handle, bool>> resuming;

    struct ScheduledCall {
        Ref<Component> owner;
        const HandlerDesc* handler;
        double due;
        float period;
        bool repeating;
        bool cancelled;
    };
    std::vector<ScheduledCall> calls;

    int pendingLoad = -1; // build index of a synchronous load at the end of this frame
    std::shared_ptr<AsyncLoad::State> asyncLoad;
};

} // namespace platform
