// The engine core's frame cost over many objects, and heap allocations in a steady frame.
#include "alloc_counter.h"
#include "platform/component.h"
#include "platform/engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace platform;

namespace {
class Spinner : public Component {
  public:
    float angle = 0;
    void onFrame() override { angle += 1.0f; }
};

class Stepper : public Component {
  public:
    float speed = 0;
    void onStep() override { speed = speed * 0.99f + 0.1f; }
};

void buildWorld(int objects) {
    for (int i = 0; i < objects; ++i) {
        SceneObject& o = SceneObject::create("Object");
        o.addComponent<Spinner>();
        o.addComponent<Stepper>();
    }
}

// One 1/50 s frame: exactly one physics step and one frame pass for every object.
void BM_FrameOverObjects(benchmark::State& state) {
    Engine engine;
    const int objects = static_cast<int>(state.range(0));
    buildWorld(objects);
    engine.runFrames(3, 0.02f);
    long before = allocs::count();
    long frames = 0;
    for (auto _ : state) {
        engine.runFrame(0.02f);
        ++frames;
    }
    long allocations = allocs::count() - before;
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(frames) * objects,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_FrameOverObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
