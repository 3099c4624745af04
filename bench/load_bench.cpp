// Loading and unloading scenes of 40 k to 160 k objects: the time must grow linearly with the
// objects (goal: 160 k in at most 4 times the time of 40 k; compare the rows, or read the fitted
// complexity, which should say O(N)).
//
// The scenes hold what makes the engine's lists long: objects sharing one name and one tag,
// components of one type with a per-frame hook, template copies renamed and retagged as they load,
// and groups with many children.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "engine/scenes.h"

namespace {

struct Crate : rd::Component {
    RD_COMPONENT(Crate)
public:
    int health = 100;
    rd::Ref<rd::SceneObject> group;
    void onFrame() override {}
};
void Crate::describe(rd::Describe<Crate>& d) {
    d.field("health", &Crate::health).field("group", &Crate::group);
}

struct Marker : rd::Component {
    RD_COMPONENT(Marker)
public:
    float weight = 1;
};
void Marker::describe(rd::Describe<Marker>& d) { d.field("weight", &Marker::weight); }

std::filesystem::path benchDir() {
    auto dir = std::filesystem::temp_directory_path() / "rd-bench-load";
    std::filesystem::create_directories(dir / "templates");
    return dir;
}

// A template of two objects (a root with a child), so every copy makes two objects.
void writeTemplate(const std::filesystem::path& assets) {
    std::ofstream(assets / "templates" / "crate.json")
        << R"({"name": "CrateT", "tag": "Pooled", "components": [{"type": "Marker"}],)"
        << R"( "children": [{"name": "Lid", "components": [{"type": "Crate", "health": 5}]}]})";
}

// `count` objects in groups of 200: per group one holder and 199 objects, a third of those
// template copies (two objects each), the rest plain objects with a Crate.
std::filesystem::path writeScene(const std::filesystem::path& assets, int count) {
    const auto file = assets / ("load" + std::to_string(count) + ".json");
    if (std::filesystem::exists(file)) return file;
    std::ofstream out(file);
    out << R"({"objects": [)";
    int made = 0;
    for (int g = 0; made < count; ++g) {
        if (g > 0) out << ',';
        const std::string group = "Group" + std::to_string(g);
        out << R"({"name": ")" << group << R"(", "children": [)";
        ++made;
        bool first = true;
        for (int i = 0; i < 199 && made < count; ++i) {
            if (!first) out << ',';
            first = false;
            if (i % 3 == 0 && made + 2 <= count) {
                out << R"({"template": "templates/crate.json", "name": "Crate", "tag": "Enemy"})";
                made += 2;
            } else {
                out << R"({"name": "Crate", "tag": "Enemy", "position": [)" << i << ",0," << g
                    << R"(], "components": [{"type": "Crate", "health": )" << i << R"(, "group": ")" << group
                    << R"("}]})";
                ++made;
            }
        }
        out << "]}";
    }
    out << "]}";
    return file;
}

void setUp(rd::Engine& e) {
    e.types().add<Crate>();
    e.types().add<Marker>();
}

void BM_LoadScene(benchmark::State& state) {
    const auto assets = benchDir();
    writeTemplate(assets);
    const auto file = writeScene(assets, static_cast<int>(state.range(0)));
    rd::Engine e(rd::EngineConfig{.assetsDir = assets, .logToStderr = false});
    setUp(e);
    for (auto _ : state) {
        rd::SceneFileError err;
        rd::Scene* s = rd::loadSceneFile(e, file, "big", -1, &err);
        if (!s) {
            state.SkipWithError(err.text().c_str());
            break;
        }
        state.PauseTiming();
        e.unloadScene(*s);
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadScene)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_UnloadScene(benchmark::State& state) {
    const auto assets = benchDir();
    writeTemplate(assets);
    const auto file = writeScene(assets, static_cast<int>(state.range(0)));
    rd::Engine e(rd::EngineConfig{.assetsDir = assets, .logToStderr = false});
    setUp(e);
    for (auto _ : state) {
        state.PauseTiming();
        rd::SceneFileError err;
        rd::Scene* s = rd::loadSceneFile(e, file, "big", -1, &err);
        state.ResumeTiming();
        if (!s) {
            state.SkipWithError(err.text().c_str());
            break;
        }
        e.unloadScene(*s);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnloadScene)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
