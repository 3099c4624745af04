// The frame's dispatch, named messages, routine resumption and tag lookups.
#include <benchmark/benchmark.h>

#include "engine/engine.h"

namespace {

struct Ticker : rd::Component {
    RD_COMPONENT(Ticker)
public:
    int ticks = 0;
    void onFrame() override { ++ticks; }
};
void Ticker::describe(rd::Describe<Ticker>&) {}

struct Idle : rd::Component {
    RD_COMPONENT(Idle)
public:
    int value = 0;
};
void Idle::describe(rd::Describe<Idle>&) {}

struct Receiver : rd::Component {
    RD_COMPONENT(Receiver)
public:
    int total = 0;
    void damage(int n) { total += n; }
};
void Receiver::describe(rd::Describe<Receiver>& d) { d.op("damage", &Receiver::damage); }

struct Waiter : rd::Component {
    RD_COMPONENT(Waiter)
public:
    long resumes = 0;
    rd::Routine loop() {
        for (;;) {
            ++resumes;
            co_await rd::nextFrame();
        }
    }
};
void Waiter::describe(rd::Describe<Waiter>&) {}

// 10,000 components overriding onFrame: one frame's dispatch (goal: at most 0.5 ms).
void BM_FrameDispatch10k(benchmark::State& state) {
    rd::Engine e(rd::EngineConfig{.logToStderr = false});
    for (int i = 0; i < 10000; ++i) e.createObject("t").addComponent<Ticker>();
    e.runFrame(0.001f);
    for (auto _ : state) e.runFrame(0.001f);
}
BENCHMARK(BM_FrameDispatch10k)->Unit(benchmark::kMicrosecond);

// The same frame with 10,000 components that override no hook: costs nothing per component.
void BM_FrameIdle10k(benchmark::State& state) {
    rd::Engine e(rd::EngineConfig{.logToStderr = false});
    for (int i = 0; i < 10000; ++i) e.createObject("i").addComponent<Idle>();
    e.runFrame(0.001f);
    for (auto _ : state) e.runFrame(0.001f);
}
BENCHMARK(BM_FrameIdle10k)->Unit(benchmark::kMicrosecond);

// A named message to an object with 5 components (goal: at most 150 ns).
void BM_MessageFiveComponents(benchmark::State& state) {
    rd::Engine e(rd::EngineConfig{.logToStderr = false});
    auto& o = e.createObject("enemy");
    o.addComponent<Idle>();
    o.addComponent<Receiver>();
    o.addComponent<Idle>();
    o.addComponent<Ticker>();
    o.addComponent<Receiver>();
    rd::Value v(10);
    for (auto _ : state) o.sendMessage("damage", v);
}
BENCHMARK(BM_MessageFiveComponents);

// Resuming a routine, per routine (goal: at most 100 ns), over 1,000 routines per frame.
void BM_RoutineResume(benchmark::State& state) {
    rd::Engine e(rd::EngineConfig{.logToStderr = false});
    auto& w = e.createObject("w").addComponent<Waiter>();
    for (int i = 0; i < 1000; ++i) w.startRoutine(w.loop());
    e.runFrame(0.001f);
    for (auto _ : state) e.runFrame(0.001f);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RoutineResume)->Unit(benchmark::kMicrosecond);

// A tag lookup with 1,000 and 100,000 objects in the scene (goal: the same within 1.5x).
void BM_TagLookup(benchmark::State& state) {
    rd::Engine e(rd::EngineConfig{.logToStderr = false});
    for (int i = 0; i < state.range(0); ++i) e.createObject("o").setTag(i % 100 == 0 ? "Crate" : "Untagged");
    e.createObject("player").setTag("Player");
    for (auto _ : state) benchmark::DoNotOptimize(e.findWithTag("Player"));
}
BENCHMARK(BM_TagLookup)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
