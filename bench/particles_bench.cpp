// 50 particle systems of about 100 live particles each, advanced one frame at a time: the hit
// effects and muzzle smoke of a busy fight. Target: at most 0.3 ms per frame.
#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "engine/render.h"

namespace {

void particlesFrame(benchmark::State& state) {
    rd::Engine e(rd::EngineConfig{.logToStderr = false});
    const int systems = static_cast<int>(state.range(0));
    std::vector<rd::ParticleSystem*> all;
    for (int i = 0; i < systems; ++i) {
        auto& o = e.createObject("fx" + std::to_string(i));
        o.transform().setPosition({static_cast<float>(i % 10) * 3, 1, static_cast<float>(i / 10) * 3});
        o.setActive(false);
        auto& p = o.addComponent<rd::ParticleSystem>();
        // 100 per second living 1 s: about 100 alive once warm.
        p.emissionRate = 100;
        p.startLifetime = 1;
        p.startSpeed = 3;
        p.gravityModifier = 0.5f;
        p.duration = 1;
        p.startColor = {0.8f, 0.1f, 0.1f, 1};
        p.endColor = {0.3f, 0.0f, 0.0f, 0};
        o.setActive(true);
        all.push_back(&p);
    }
    const float dt = 1.0f / 60;
    for (int f = 0; f < 120; ++f) e.runFrame(dt);
    long particles = 0;
    for (auto _ : state) {
        e.runFrame(dt);
        particles = 0;
        for (auto* p : all) particles += p->particleCount();
        benchmark::DoNotOptimize(particles);
    }
    state.counters["particles"] = static_cast<double>(particles);
}
BENCHMARK(particlesFrame)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
