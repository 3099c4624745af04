// The whole simulated frame of scene1 with enemies in play: physics, navigation, animation, the
// AIs, the health bars and the HUD (everything a headless frame runs; drawing is not part of it).
// scene1 is loaded from the project's data with its pool holding N enemies (zombies and
// terrorists alternating), all handed out at once and spread over the navigation nodes; the
// player cannot die, so the fight goes on. After 3 s of play the frames are measured.
// Targets: 30 enemies at most 2 ms per frame on one core; 120 at most 4.5 times that.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/game_types.h"
#include "enemies/AITerroist.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "engine/scenes.h"
#include "game_state/ObjectPooler.h"

namespace {

using nlohmann::json;

constexpr float kFrame = 1.0f / 60.0f;

// scene1 with a pool of `count` enemies.
json benchScene(int count) {
    std::ifstream in(std::filesystem::path(REDOUBT_SOURCE_DIR) / "assets/scenes/scene1.json");
    json scene = json::parse(in);
    for (auto& o : scene["objects"]) {
        if (o.value("template", "") == "templates/Player.json")
            o["components"] = json::array({{{"type", "CNController"}, {"hp0", 1000000000}}});
        if (o.value("name", "") == "ObjectPooler") {
            json items = json::array();
            for (int i = 0; i < count; ++i)
                items.push_back(
                    {{"amountToPool", 1},
                     {"objectToPool", i % 2 ? "templates/Terrorist.json" : "templates/Zombie.json"},
                     {"shouldExpand", false}});
            o["components"][0]["itemsToPool"] = items;
        }
    }
    return scene;
}

struct Game {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("rd_enemies_bench_" + std::to_string(::getpid()));
    std::unique_ptr<rd::Engine> e;

    explicit Game(int count) {
        std::filesystem::create_directories(dir);
        const auto file = dir / "scene1.json";
        std::ofstream(file) << benchScene(count).dump();
        e = std::make_unique<rd::Engine>(
            rd::EngineConfig{.seed = 7,
                             .assetsDir = std::filesystem::path(REDOUBT_SOURCE_DIR) / "assets",
                             .dataDir = dir / "data",
                             .logToStderr = false});
        app::registerGame(rd::Registration{.engine = e.get()});
        rd::loadProjectData(*e);
        rd::SceneFileError error;
        if (!rd::loadSceneFile(*e, file, "scene1", 2, &error)) throw std::runtime_error(error.text());
        e->runFrame(kFrame);  // the pool fills
        rd::SceneObject& nodes = e->require("WaypointPathfinder");
        ObjectPooler& pool = *ObjectPooler::SharedInstance.checked("pool");
        int placed = 0;
        while (rd::SceneObject* enemy = pool.GetPooledObject("Enemy")) {
            enemy->setActive(true);
            const auto n = static_cast<size_t>(placed++) % nodes.transform().childCount();
            enemy->transform().setPosition(nodes.transform().child(n)->position());
        }
        for (int i = 0; i < 180; ++i) e->runFrame(kFrame);
    }
    ~Game() {
        e.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_Scene1Frame(benchmark::State& state) {
    Game g(static_cast<int>(state.range(0)));
    for (auto _ : state) g.e->runFrame(kFrame);
    // What the enemies were doing at the end: in play, and fighting (attacking or standing fire).
    int active = 0, fighting = 0;
    for (rd::SceneObject* o : g.e->findAllWithTag("Enemy")) {
        if (!o->activeInHierarchy()) continue;
        ++active;
        if (auto* ai = o->getComponent<AITerroist>()) {
            const std::string s = ai->classInfo().field("state")->save(static_cast<rd::Component*>(ai), {});
            fighting += s == "ATTACK" || s == "ATTACKSHOOT" ? 1 : 0;
        }
    }
    state.counters["enemies"] = active;
    state.counters["fighting"] = fighting;
}
BENCHMARK(BM_Scene1Frame)->Arg(30)->Arg(120)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
