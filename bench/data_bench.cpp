// Loading and dumping a 5,000-object scene file (goals: at most 100 ms and 50 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/scenes.h"

namespace {

// Each of the scene's 4,950 child objects carries one, so reading and writing its fields is a
// large part of both timings. The fields cover an integer, a float, a string, a vector and an
// object reference.
struct Crate : rd::Component {
    RD_COMPONENT(Crate)
public:
    int health = 100;
    float mass = 1;
    std::string label = "crate";
    glm::vec3 size{1, 1, 1};
    rd::Ref<rd::SceneObject> next;
};
// The keys given here are the ones makeScene writes. It leaves out "mass" and "size", so those
// keep their member defaults after a load.
void Crate::describe(rd::Describe<Crate>& d) {
    d.field("health", &Crate::health).field("mass", &Crate::mass).field("label", &Crate::label);
    d.field("size", &Crate::size).field("next", &Crate::next);
}

std::filesystem::path makeScene() {
    auto dir = std::filesystem::temp_directory_path() / "rd-bench-scene";
    std::filesystem::create_directories(dir);
    auto file = dir / "big.json";
    rd::json objects = rd::json::array();
    // 50 groups of one root plus 99 children make the 5,000 objects: 50 * (1 + 99).
    for (int g = 0; g < 50; ++g) {
        rd::json group = {{"name", "Group" + std::to_string(g)}, {"children", rd::json::array()}};
        for (int i = 0; i < 99; ++i)
            group["children"].push_back({{"name", "Crate" + std::to_string(i)},
                                         {"position", {i, 0, g}},
                                         {"rotation", {0, i * 3, 0}},
                                         {"components",
                                          {{{"type", "Crate"},
                                            {"health", i},
                                            {"label", "箱子"},
                                            {"next", "Group" + std::to_string(g)}}}}});
        objects.push_back(group);
    }
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before a benchmark opens it.
    std::ofstream(file) << rd::json{{"objects", objects}}.dump();
    return file;
}

void BM_LoadScene5000(benchmark::State& state) {
    auto file = makeScene();
    rd::Engine e(rd::EngineConfig{.logToStderr = false});
    // The file refers to its components by the type name "Crate", so the type is registered before
    // the load.
    e.types().add<Crate>();
    for (auto _ : state) {
        rd::SceneFileError err;
        rd::Scene* s = rd::loadSceneFile(e, file, "big", -1, &err);
        // Unloading happens off the clock, and keeps scenes from piling up from one iteration to
        // the next.
        state.PauseTiming();
        if (!s)
            state.SkipWithError(err.text().c_str());
        else
            e.unloadScene(*s);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadScene5000)->Unit(benchmark::kMillisecond);

void BM_DumpScene5000(benchmark::State& state) {
    auto file = makeScene();
    rd::Engine e(rd::EngineConfig{.logToStderr = false});
    e.types().add<Crate>();
    rd::SceneFileError err;
    rd::Scene* s = rd::loadSceneFile(e, file, "big", -1, &err);
    // Collected once, outside the timed loop. Roots and their direct children are the whole scene,
    // as makeScene nests only one level deep.
    std::vector<rd::SceneObject*> all;
    for (auto* r : s->roots()) {
        all.push_back(r);
        for (auto* c : r->transform().children()) all.push_back(&c->object());
    }
    for (auto _ : state) {
        // On the heap so that the delete can sit inside the paused stretch; a local would be
        // destroyed after timing resumes.
        auto* out = new rd::json(rd::json::array());
        for (auto* o : all) out->push_back(rd::dumpObject(*o));
        benchmark::DoNotOptimize(out);
        // Freeing the result is the caller's business, not the dump's.
        state.PauseTiming();
        delete out;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DumpScene5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
