// The cost of combat on a frame: scene1 with 200 of the player's projectiles in flight and 50
// impact effects playing, against the same frame without them. Budget: at most 0.5 ms more per
// frame on one core. Projectiles fly from high above the map into open sky so none lands; those
// that expire are launched again, and effects that end are shown again, so the load holds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/game_types.h"
#include "engine/data/scene_manager.h"
#include "engine/engine.h"
#include "engine/scenes.h"
#include "game_state/ObjectPooler.h"
#include "weapons/MyBullet.h"

namespace {

struct Scene1 {
    std::filesystem::path data = std::filesystem::temp_directory_path() / "rd-weapons-bench";
    std::unique_ptr<rd::Engine> e;
    std::vector<rd::Ref<rd::SceneObject>> shots, effects;
    long launched = 0;

    Scene1() {
        e = std::make_unique<rd::Engine>(rd::EngineConfig{.dataDir = data, .logToStderr = false});
        app::registerGame({.engine = e.get()});
        rd::loadProjectData(*e);
        auto& m = e->service<rd::SceneManager>();
        m.loadNow(m.indexOf("scene1"));
        for (int i = 0; i < 60; ++i) e->runFrame(1.0f / 60);
    }
    ~Scene1() {
        e.reset();
        std::filesystem::remove_all(data);
    }
    void launch() {
        float a = static_cast<float>(launched++) * 2.39996f;  // golden angle: spread every way
        glm::vec3 dir = glm::normalize(glm::vec3(std::cos(a), 0.6f, std::sin(a)));
        if (auto* s = MyBullet::launch("Bullet", {0, 60, 0}, dir)) shots.emplace_back(s);
    }
    void show(const char* tag, int i) {
        if (auto* fx = MyBullet::pooled(tag)) {
            fx->setActive(true);
            fx->transform().setPosition(
                {static_cast<float>(i % 10) * 3 - 15, 0.5f, static_cast<float>(i / 10) * 3});
            effects.emplace_back(fx);
        }
    }
    void topUp(int projectiles, int fx) {
        std::erase_if(shots, [](auto& r) { return !r || !r->activeInHierarchy(); });
        std::erase_if(effects, [](auto& r) { return !r || !r->activeInHierarchy(); });
        while (static_cast<int>(shots.size()) < projectiles) launch();
        static const char* tags[] = {"Blood", "Smoke", "Explosion"};
        for (int i = static_cast<int>(effects.size()); i < fx; ++i) show(tags[i % 3], i);
    }
};

void BM_Scene1Frame(benchmark::State& state) {
    const int projectiles = static_cast<int>(state.range(0));
    const int fx = static_cast<int>(state.range(1));
    Scene1 s;
    s.topUp(projectiles, fx);
    for (int i = 0; i < 30; ++i) s.e->runFrame(1.0f / 60);
    for (auto _ : state) {
        state.PauseTiming();
        s.topUp(projectiles, fx);
        state.ResumeTiming();
        s.e->runFrame(1.0f / 60);
    }
    state.counters["inFlight"] = static_cast<double>(s.shots.size());
    state.counters["effects"] = static_cast<double>(s.effects.size());
}
BENCHMARK(BM_Scene1Frame)->Args({0, 0})->Args({200, 50})->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
