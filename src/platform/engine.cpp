#include "platform/engine.h"

#include "platform/app.h"
#include "platform/component.h"
#include "platform/detail/engine_impl.h"
#include "platform/detail/scene_builder.h"
#include "platform/dispatch.h"
#include "platform/invariant.h"
#include "platform/log.h"
#include "platform/time.h"

#include <algorithm>

namespace platform {
namespace {
Engine* g_current = nullptr;

template <class F> void dispatch(Component& c, F&& f) {
    DispatchScope scope;
    f(c);
}

// Runs a sequence to its next wait. False when it finished or was stopped during the run; the
// caller then destroys it, which is safe only now that it no longer runs.
bool resumeSequence(Engine::Impl& impl, Sequence::Handle h) {
    impl.resuming.emplace_back(h, false);
    {
        DispatchScope scope;
        h.resume();
    }
    bool stopped = impl.resuming.back().second;
    impl.resuming.pop_back();
    return !stopped && !h.done();
}

// Ends a sequence now, or when its resume returns if it is running.
void stopSequence(Engine::Impl& impl, Sequence::Handle h) {
    for (auto& [running, stopped] : impl.resuming) {
        if (running == h) {
            stopped = true;
            return;
        }
    }
    h.destroy();
}
} // namespace

AsyncLoad::State::~State() = default;

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(const Options& options)
    : m_impl(std::make_unique<Impl>()), m_scene(std::make_unique<Scene>("Untitled", -1)),
      m_kept(std::make_unique<Scene>("Kept", -1)) {
    // The process-wide systems (physics, UI, adverts) belong to one engine; a second one would
    // take them over under the first.
    CARPARK_INVARIANT(!g_current, "a second engine started while one runs");
    m_impl->options = options;
    // Room up front, so the first destruction or scheduled call of a level costs no allocation
    // mid-play.
    m_impl->destroyQueue.reserve(32);
    m_impl->destroyBatch.reserve(32);
    m_impl->calls.reserve(32);
    g_current = this;
    m_scene->m_live = true;
    m_kept->m_live = true;
    Random::seed(options.seed);
}

Engine::~Engine() {
    // Tear down while the engine is still current, so destruction callbacks can reach it.
    for (auto& s : m_impl->sequences) {
        if (s.handle) {
            s.handle.destroy();
        }
    }
    m_impl->sequences.clear();
    for (auto& [type, s] : m_systems) {
        s->sceneUnloading(*m_scene);
    }
    auto teardown = [](Scene& scene) {
        scene.m_live = false;
        for (auto& r : scene.m_roots) {
            r->refreshActive(false);
        }
    };
    teardown(*m_scene);
    teardown(*m_kept);
    m_scene.reset();
    m_kept.reset();
    m_systems.clear();
    g_current = nullptr;
}

Engine& Engine::current() {
    CARPARK_INVARIANT(g_current, "the engine was used before it started or after it ended");
    return *g_current;
}

bool Engine::exists() {
    return g_current != nullptr;
}

// ---- the frame passes ------------------------------------------------------------------

struct Engine::Passes {
    static void leavePass(Engine::Impl& impl, Component& c, int pass) {
        int& slot = c.m_passSlot[pass];
        if (slot >= 0) {
            impl.passes[pass].components[static_cast<std::size_t>(slot)] = nullptr;
            impl.passes[pass].holes = true;
            slot = -1;
        }
    }

    static void leavePasses(Engine::Impl& impl, Component& c) {
        for (int p = 0; p < Component::kPassCount; ++p) {
            leavePass(impl, c, p);
        }
    }

    static void destroyCallbacks(SceneObject& o) {
        // Index loops: a destruction callback may still add children or components to its object.
        for (std::size_t i = 0; i < o.m_children.size(); ++i) {
            Passes::destroyCallbacks(*o.m_children[i]);
        }
        for (std::size_t i = 0; i < o.m_components.size(); ++i) {
            Component& c = *o.m_components[i];
            // Only components that were ever created hear of their destruction.
            if (c.m_created) {
                DispatchScope scope;
                c.onDestroy();
            }
        }
    }

    static void compact(Engine::Impl& impl, int pass) {
        Engine::Impl::PassList& p = impl.passes[pass];
        if (!p.holes) {
            return;
        }
        std::size_t w = 0;
        for (std::size_t r = 0; r < p.components.size(); ++r) {
            if (Component* c = p.components[r]) {
                c->m_passSlot[pass] = static_cast<int>(w);
                p.components[w++] = c;
            }
        }
        p.components.resize(w);
        p.holes = false;
    }

    static void compactAll(Engine::Impl& impl) {
        for (int p = 0; p < Component::kPassCount; ++p) {
            compact(impl, p);
        }
    }

    static void flushStarts(Engine::Impl& impl) {
        // Starts can enable further components, which queue behind.
        for (std::size_t i = 0; i < impl.startQueue.size(); ++i) {
            Component* c = impl.startQueue[i].get();
            if (!c) {
                continue;
            }
            if (!c->isActiveAndEnabled()) {
                c->m_startQueued = false; // queued again when next enabled
                continue;
            }
            c->m_startQueued = false;
            if (!c->m_started) {
                c->m_started = true;
                dispatch(*c, [](Component& x) { x.onStart(); });
            }
        }
        impl.startQueue.clear();
    }

    template <class F> static void forEachLive(Engine::Impl& impl, int pass, F f) {
        flushStarts(impl);
        std::vector<Component*>& list = impl.passes[pass].components;
        std::size_t n = list.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = list[i];
            if (c && c->m_started) {
                dispatch(*c, f);
                // Still in its slot (not disabled or destroyed by its callback) and it ran the
                // default: it has nothing for this pass, now or later.
                if (list[i] == c && (c->m_emptyPasses & (1u << pass))) {
                    leavePass(impl, *c, pass);
                }
            }
        }
        Passes::compact(impl, pass);
    }
};

// ---- component life ----------------------------------------------------------------------

void Engine::objectActivated(SceneObject& object) {
    // Index loop: a creation callback may add components to this object.
    for (std::size_t i = 0; i < object.m_components.size(); ++i) {
        if (!object.m_activeInHierarchy) {
            return;
        }
        Component& c = *object.m_components[i];
        if (!c.m_created) {
            c.m_created = true;
            dispatch(c, [](Component& x) { x.onCreate(); });
        }
        if (c.m_enabled && !c.m_enabledCalled && object.m_activeInHierarchy) {
            componentEnabled(c);
        }
    }
}

void Engine::componentEnabled(Component& c) {
    c.m_enabledCalled = true;
    for (int p = 0; p < Component::kPassCount; ++p) {
        if (!(c.m_emptyPasses & (1u << p))) {
            auto& list = m_impl->passes[p].components;
            c.m_passSlot[p] = static_cast<int>(list.size());
            list.push_back(&c);
        }
    }
    dispatch(c, [](Component& x) { x.onEnable(); });
    if (!c.m_started && !c.m_startQueued) {
        c.m_startQueued = true;
        m_impl->startQueue.emplace_back(&c);
    }
}

void Engine::componentDisabled(Component& c) {
    c.m_enabledCalled = false;
    Passes::leavePasses(*m_impl, c);
    dispatch(c, [](Component& x) { x.onDisable(); });
}

void Engine::componentDestroyed(Component& c) {
    Passes::leavePasses(*m_impl, c);
}

void Engine::queueDestroy(SceneObject& object) {
    object.m_destroyPending = true;
    m_impl->destroyQueue.emplace_back(&object);
}

void Engine::keepAcrossLoads(SceneObject& root) {
    if (root.m_scene == m_kept.get()) {
        return;
    }
    Scene* from = root.m_scene;
    auto it = std::find_if(from->m_roots.begin(), from->m_roots.end(),
                           [&](auto& p) { return p.get() == &root; });
    if (it == from->m_roots.end()) {
        return;
    }
    std::unique_ptr<SceneObject> moved = std::move(*it);
    from->m_roots.erase(it);
    moved->setSceneRecursive(m_kept.get());
    m_kept->m_roots.push_back(std::move(moved));
}

// ---- the frame ---------------------------------------------------------------------------

void Engine::runFrame(float seconds) {
    if (m_pacer && !m_pacing) {
        m_pacing = true;
        m_pacer->pace(*this, seconds);
        m_pacing = false;
        return;
    }
    Impl& impl = *m_impl;
    if (seconds < 0) {
        seconds = 0;
    }
    impl.unscaledDeltaTime = seconds;
    for (auto& [type, s] : m_systems) {
        if (s->holdsGame()) {
            return runHeldFrame();
        }
    }
    float capped = std::min(seconds, impl.options.maxFrameDuration);
    impl.deltaTime = capped * impl.timeScale;
    impl.time += impl.deltaTime;
    ++impl.frameCount;

    for (auto& [type, s] : m_systems) {
        s->beginFrame();
    }
    Passes::flushStarts(impl);
    for (auto& [type, s] : m_systems) {
        s->dispatchUi();
    }
    Passes::forEachLive(impl, Component::kGuiPass, [](Component& c) { c.onGui(); });

    impl.accumulator += impl.deltaTime;
    const double step = impl.options.fixedStep;
    // A small tolerance keeps 50 steps in one second of 1/60 s frames despite rounding.
    while (impl.accumulator + 1e-9 >= step) {
        impl.accumulator -= step;
        Passes::forEachLive(impl, Component::kStepPass, [](Component& c) { c.onStep(); });
        // One scope round the step: what its trigger and collision callbacks wrote commits as
        // one transaction after the step, so two pick-ups in a step cost one disk sync, and none
        // is paid while the step runs.
        DispatchScope scope;
        for (auto& [type, s] : m_systems) {
            s->physicsStep(static_cast<float>(step));
        }
    }

    Passes::forEachLive(impl, Component::kFramePass, [](Component& c) { c.onFrame(); });
    runScheduledCalls();
    runSequences();
    Passes::forEachLive(impl, Component::kAfterFramePass, [](Component& c) { c.onAfterFrame(); });
    for (auto& [type, s] : m_systems) {
        s->endFrame();
    }
    applySceneChanges();
    applyDestruction();
}

Engine::Clock Engine::clock() const {
    return {m_impl->time, m_impl->accumulator, m_impl->timeScale};
}

void Engine::setClock(const Clock& clock) {
    m_impl->time = clock.time;
    m_impl->accumulator = clock.accumulator;
    m_impl->timeScale = std::max(0.0f, clock.timeScale);
}

void Engine::runHeldFrame() {
    // The game is paused, as a phone pauses it behind a full-screen advert: no game time, no
    // component, step or scene change; the systems still gather input, let a click reach the
    // advert and advance it on unscaled time.
    m_impl->deltaTime = 0;
    for (auto& [type, s] : m_systems) {
        s->beginFrame();
    }
    for (auto& [type, s] : m_systems) {
        s->dispatchUi();
    }
    for (auto& [type, s] : m_systems) {
        s->endFrame();
    }
}

void Engine::runFrames(int n, float seconds) {
    for (int i = 0; i < n && !m_quit; ++i) {
        runFrame(seconds);
    }
}

void Engine::runFor(double seconds, float frame, int maxFrames) {
    double end = m_impl->time + seconds;
    for (int i = 0; i < maxFrames && m_impl->time + 1e-9 < end && !m_quit; ++i) {
        runFrame(frame);
    }
}

void Engine::runScheduledCalls() {
    Impl& impl = *m_impl;
    std::size_t n = impl.calls.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Copy what the call needs: the handler may schedule more and grow the list.
        Impl::ScheduledCall call = impl.calls[i];
        Component* owner = call.owner.get();
        if (call.cancelled || !owner || impl.time + 1e-9 < call.due) {
            continue;
        }
        if (call.repeating) {
            impl.calls[i].due = call.due + std::max(call.period, 1e-6f);
        } else {
            impl.calls[i].cancelled = true;
        }
        DispatchScope scope;
        call.handler->call(*owner, 0);
    }
    std::erase_if(impl.calls, [](const Impl::ScheduledCall& c) { return c.cancelled || !c.owner; });
}

void Engine::runSequences() {
    Impl& impl = *m_impl;
    std::size_t n = impl.sequences.size();
    for (std::size_t i = 0; i < n; ++i) {
        Impl::RunningSequence& s = impl.sequences[i];
        if (!s.handle) {
            continue;
        }
        Component* owner = s.owner.get();
        if (!owner || !owner->object().activeInHierarchy()) {
            s.handle.destroy();
            s.handle = {};
            continue;
        }
        if (!Sequence::isReady(s.handle, impl.time)) {
            continue;
        }
        Sequence::Handle h = s.handle;
        if (!resumeSequence(impl, h)) {
            // The vector may have grown during the resume; index again.
            if (impl.sequences[i].handle == h) {
                impl.sequences[i].handle = {};
            }
            h.destroy();
        }
    }
    std::erase_if(impl.sequences, [](const Impl::RunningSequence& s) { return !s.handle; });
}

// ---- scenes ------------------------------------------------------------------------------

Scene& Engine::newScene(std::string name) {
    activateScene(std::make_unique<Scene>(std::move(name), -1));
    return *m_scene;
}

void Engine::activateScene(std::unique_ptr<Scene> scene) {
    Impl& impl = *m_impl;
    for (auto& [type, s] : m_systems) {
        s->sceneUnloading(*m_scene);
    }
    // The old scene stays the active one while its objects hear of their end, so that their
    // callbacks can still look it up; it is no longer live, so nothing in it activates again.
    // Snapshots of the roots: a callback may create or move roots.
    m_scene->m_live = false;
    std::vector<Ref<SceneObject>> oldRoots;
    oldRoots.reserve(m_scene->m_roots.size());
    for (auto& r : m_scene->m_roots) {
        oldRoots.emplace_back(r.get());
    }
    for (Ref<SceneObject>& r : oldRoots) {
        if (SceneObject* o = r.get(); o && o->m_scene == m_scene.get()) {
            o->refreshActive(false);
        }
    }
    for (Ref<SceneObject>& r : oldRoots) {
        if (SceneObject* o = r.get(); o && o->m_scene == m_scene.get()) {
            Passes::destroyCallbacks(*o);
        }
    }
    std::unique_ptr<Scene> old = std::move(m_scene);
    m_scene = std::move(scene);
    old.reset();
    Passes::compactAll(impl);
    m_scene->m_live = true;
    // A creation callback may move a root to the kept scene; walk a snapshot of the roots.
    std::vector<Ref<SceneObject>> roots;
    roots.reserve(m_scene->m_roots.size());
    for (auto& r : m_scene->m_roots) {
        roots.emplace_back(r.get());
    }
    for (Ref<SceneObject>& r : roots) {
        if (SceneObject* o = r.get()) {
            o->refreshActive(true);
        }
    }
    for (auto& [type, s] : m_systems) {
        s->sceneActivated(*m_scene);
    }
}

bool Engine::loadSceneNow(int buildIndex) {
    const auto& list = Scenes::buildList();
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= list.size()) {
        Log::error("no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    const BuildEntry& entry = list[static_cast<std::size_t>(buildIndex)];
    SceneBuilder builder(entry.name, buildIndex);
    if (!builder.buildAll(entry.file)) {
        for (const std::string& e : builder.errors()) {
            Log::error(e);
        }
        m_lastLoadError = builder.errors().empty() ? entry.file.string() + ": cannot be loaded"
                                                   : builder.errors().front();
        return false;
    }
    activateScene(builder.takeScene());
    return true;
}

void Engine::failLoad(const std::string& error) {
    if (m_loadFailure.empty()) {
        m_loadFailure = error;
    }
    m_quit = true;
}

void Engine::applySceneChanges() {
    Impl& impl = *m_impl;
    if (impl.pendingLoad >= 0) {
        int index = impl.pendingLoad;
        impl.pendingLoad = -1;
        impl.asyncLoad.reset();
        if (!loadSceneNow(index)) {
            failLoad(m_lastLoadError);
        }
        return;
    }
    if (!impl.asyncLoad) {
        return;
    }
    AsyncLoad::State& st = *impl.asyncLoad;
    if (st.failed) {
        impl.asyncLoad.reset();
        return;
    }
    SceneBuilder& b = *st.builder;
    if (!b.isParsed()) {
        if (!b.parse(Scenes::buildList()[static_cast<std::size_t>(st.buildIndex)].file)) {
            for (const std::string& e : b.errors()) {
                Log::error(e);
            }
            st.failed = true;
            failLoad(b.errors().empty() ? "a scene cannot be loaded" : b.errors().front());
            return;
        }
    } else if (!b.isBuilt()) {
        if (!b.buildSome(static_cast<std::size_t>(impl.options.asyncObjectsPerFrame))) {
            for (const std::string& e : b.errors()) {
                Log::error(e);
            }
            st.failed = true;
            failLoad(b.errors().empty() ? "a scene cannot be loaded" : b.errors().front());
            return;
        }
    }
    st.progress = 0.9f * b.fractionBuilt();
    if (b.isBuilt() && st.allowActivation) {
        std::shared_ptr<AsyncLoad::State> keep = impl.asyncLoad;
        impl.asyncLoad.reset();
        activateScene(b.takeScene());
        keep->progress = 1.0f;
        keep->done = true;
        keep->builder.reset();
    }
}

void Engine::applyDestruction() {
    Impl& impl = *m_impl;
    // Destruction callbacks may destroy more; drain until quiet. The two lists trade places
    // and keep their capacity, so a game that destroys an object now and then allocates nothing.
    std::vector<Ref<SceneObject>>& batch = impl.destroyBatch;
    while (!impl.destroyQueue.empty()) {
        batch.clear();
        batch.swap(impl.destroyQueue);
        for (Ref<SceneObject>& r : batch) {
            SceneObject* o = r.get();
            if (!o) {
                continue;
            }
            o->refreshActive(false);
            Passes::destroyCallbacks(*o);
            std::vector<std::unique_ptr<SceneObject>>& list =
                o->m_parent ? o->m_parent->m_children : o->m_scene->m_roots;
            auto it = std::find_if(list.begin(), list.end(), [o](auto& p) { return p.get() == o; });
            if (it != list.end()) {
                std::unique_ptr<SceneObject> dead = std::move(*it);
                list.erase(it);
            }
        }
        Passes::compactAll(impl);
    }
    batch.clear();
}

// ---- sequences and scheduled calls on components -----------------------------------------

void Component::startSequence(Sequence sequence) {
    Sequence::Handle h = sequence.release();
    if (!h) {
        return;
    }
    // Listed before its first run, so that a stop during that run finds it.
    Engine::Impl& impl = Engine::current().impl();
    m_startedSequence = true;
    impl.sequences.push_back({Ref<Component>(this), h});
    if (!resumeSequence(impl, h)) {
        for (auto& s : impl.sequences) {
            if (s.handle == h) {
                s.handle = {};
            }
        }
        h.destroy();
    }
}

void Component::stopSequences() {
    if (!m_startedSequence || !Engine::exists()) {
        return;
    }
    Engine::Impl& impl = Engine::current().impl();
    for (auto& s : impl.sequences) {
        if (s.handle && s.owner.handle() == handle()) {
            Sequence::Handle h = s.handle;
            s.handle = {};
            stopSequence(impl, h);
        }
    }
}

namespace {
const HandlerDesc* findHandler(const Component& c, std::string_view name) {
    for (const TypeDesc* t = TypeRegistry::of(c); t; t = t->base) {
        if (const HandlerDesc* h = t->findHandler(name)) {
            return h;
        }
    }
    return nullptr;
}

void schedule(Component& c, std::string_view handler, float delay, float period, bool repeating) {
    const HandlerDesc* h = findHandler(c, handler);
    if (!h) {
        Log::error("cannot schedule '" + std::string(handler) + "' on " + c.object().path() +
                   ": its type has no such handler");
        return;
    }
    Engine::Impl& impl = Engine::current().impl();
    impl.calls.push_back(
        {Ref<Component>(&c), h, impl.time + std::max(0.0f, delay), period, repeating, false});
}
} // namespace

void Component::scheduleCall(std::string_view handler, float delay) {
    schedule(*this, handler, delay, 0, false);
}

void Component::scheduleRepeating(std::string_view handler, float delay, float period) {
    schedule(*this, handler, delay, period, true);
}

void Component::cancelCall(std::string_view handler) {
    for (auto& call : Engine::current().impl().calls) {
        if (call.owner.handle() == handle() && (handler.empty() || call.handler->name == handler)) {
            call.cancelled = true;
        }
    }
}

bool Component::isCallScheduled(std::string_view handler) const {
    for (auto& call : Engine::current().impl().calls) {
        if (!call.cancelled && call.owner.handle() == handle() &&
            (handler.empty() || call.handler->name == handler)) {
            return true;
        }
    }
    return false;
}

// ---- time --------------------------------------------------------------------------------

double Time::time() {
    return Engine::current().impl().time;
}
float Time::deltaTime() {
    return Engine::current().impl().deltaTime;
}
float Time::unscaledDeltaTime() {
    return Engine::current().impl().unscaledDeltaTime;
}
float Time::fixedDeltaTime() {
    return Engine::current().impl().options.fixedStep;
}
float Time::timeScale() {
    return Engine::current().impl().timeScale;
}
void Time::setTimeScale(float scale) {
    Engine::current().impl().timeScale = std::max(0.0f, scale);
}
float Time::maxFrameDuration() {
    return Engine::current().impl().options.maxFrameDuration;
}
long Time::frameCount() {
    return Engine::current().impl().frameCount;
}

} // namespace platform
