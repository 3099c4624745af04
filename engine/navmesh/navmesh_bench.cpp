// Navigation benchmarks on a map of the game's size: ground 100 x 100 with 400 boxes.
//   build         the mesh from scratch (cache off)
//   cached load   loadOrBuild with the cache file present (hash + read + checks + tiles)
//   path          NavMesh::findPath against the same Detour calls made directly
//   crowd         one update of 100 agents walking to random places, and 100 chasing a target

#include <filesystem>
#include <random>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include "engine/navmesh/crowd.h"
#include "engine/navmesh/nav_test_maps.h"
#include "engine/navmesh/navmesh.h"

namespace {

using namespace rd::nav;

// The level is made on the first call and kept for the rest of the run, so the benchmarks all
// measure the same geometry.
const NavGeometry& arena() {
    static const NavGeometry level = testmaps::arena(400);
    return level;
}

// One mesh with default settings, built on first use and shared by the path and crowd benchmarks.
// It is handed out non-const because queries write to its scratch search state, so these
// benchmarks must stay on one thread.
NavMesh& arenaMesh() {
    static std::unique_ptr<NavMesh> mesh = NavMesh::build(arena(), NavSettings{}, nullptr);
    return *mesh;
}

// Deterministic points on the mesh.
std::vector<glm::vec3> randomPoints(NavMesh& mesh, int count, unsigned seed) {
    // findRandomPoint takes a plain function pointer, and only a lambda without captures converts
    // to one, so the generator has to be static. Reseeding on each call makes the points depend on
    // the mesh and seed, not on earlier calls.
    static std::mt19937 rng;
    rng.seed(seed);
    auto frand = [] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
    std::vector<glm::vec3> points;
    while (static_cast<int>(points.size()) < count) {
        dtPolyRef ref = 0;
        float p[3];
        // A failed draw adds nothing and is tried again, so the result has exactly `count` points.
        // The mesh needs walkable polygons for the loop to end.
        if (dtStatusSucceed(mesh.detourQuery()->findRandomPoint(&mesh.detourFilter(), frand, &ref, p))) {
            points.push_back({p[0], p[1], p[2]});
        }
    }
    return points;
}

// Pairs that have a path, spread over the map (typical length 30-70 units).
std::vector<std::pair<glm::vec3, glm::vec3>> pathPairs() {
    // The selection runs once, and both path benchmarks get a copy of the same list, which keeps
    // their times comparable.
    static std::vector<std::pair<glm::vec3, glm::vec3>> pairs = [] {
        NavMesh& mesh = arenaMesh();
        const auto points = randomPoints(mesh, 400, 11);
        std::vector<std::pair<glm::vec3, glm::vec3>> out;
        // Stepping by two puts a point in one pair at most: 400 points give up to 200 candidates,
        // and the loop stops at 64 accepted pairs.
        for (size_t i = 0; i + 1 < points.size() && out.size() < 64; i += 2) {
            if (mesh.findPath(points[i], points[i + 1])) out.emplace_back(points[i], points[i + 1]);
        }
        return out;
    }();
    return pairs;
}

void BM_BuildArena(benchmark::State& state) {
    NavSettings settings;
    // 0 lets the builder use one thread per hardware thread; 1 builds on the calling thread alone.
    settings.buildThreads = static_cast<int>(state.range(0));
    int polys = 0;
    for (auto _ : state) {
        auto mesh = NavMesh::build(arena(), settings, nullptr);
        polys = mesh->polygonCount();
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["polygons"] = polys;
    state.counters["triangles"] = static_cast<double>(arena().triangleCount());
}
// Measured in wall-clock time, since the main thread's CPU time leaves out the work of the
// builder's other threads.
BENCHMARK(BM_BuildArena)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadCachedArena(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "rd_navmesh_bench_cache";
    std::filesystem::remove_all(dir);
    bool used = false;
    // Untimed call on an emptied directory: it builds the mesh and writes the file that the timed
    // calls load.
    NavMesh::loadOrBuild(arena(), NavSettings{}, dir, &used, nullptr);
    for (auto _ : state) {
        auto mesh = NavMesh::loadOrBuild(arena(), NavSettings{}, dir, &used, nullptr);
        benchmark::DoNotOptimize(mesh);
    }
    // loadOrBuild resets the flag on each call, so this tells whether the last iteration was
    // served from the file.
    if (!used) state.SkipWithError("cache not used");
    state.counters["file_kb"] = static_cast<double>(arenaMesh().serialize().size()) / 1024.0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadCachedArena)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PathFacade(benchmark::State& state) {
    NavMesh& mesh = arenaMesh();
    const auto pairs = pathPairs();
    size_t i = 0;
    for (auto _ : state) {
        // The counter wraps around the list, so short and long paths are mixed in one average and
        // both path benchmarks see the same sequence.
        const auto& [from, to] = pairs[i++ % pairs.size()];
        auto path = mesh.findPath(from, to);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_PathFacade)->Unit(benchmark::kMicrosecond);

// The same work with Detour called directly: snap both ends, search, straighten.
void BM_PathDirectDetour(benchmark::State& state) {
    NavMesh& mesh = arenaMesh();
    const auto pairs = pathPairs();
    dtNavMeshQuery& query = *mesh.detourQuery();
    const dtQueryFilter& filter = mesh.detourFilter();
    const glm::vec3 ext = mesh.searchExtents();
    // Static, so the buffers stay off the stack and cost no allocation in the loop. Their sizes
    // must match the limits passed to findPath (2048) and findStraightPath (2050 corners of three
    // floats).
    static dtPolyRef polys[2048];
    static float corners[2050 * 3];
    size_t i = 0;
    for (auto _ : state) {
        const auto& [from, to] = pairs[i++ % pairs.size()];
        dtPolyRef startRef = 0;
        dtPolyRef endRef = 0;
        float startPt[3];
        float endPt[3];
        query.findNearestPoly(&from.x, &ext.x, &filter, &startRef, startPt);
        query.findNearestPoly(&to.x, &ext.x, &filter, &endRef, endPt);
        int polyCount = 0;
        query.findPath(startRef, endRef, startPt, endPt, &filter, polys, &polyCount, 2048);
        int cornerCount = 0;
        // Only corner positions are wanted, so the flag and polygon outputs are null.
        query.findStraightPath(startPt, endPt, polys, polyCount, corners, nullptr, nullptr, &cornerCount,
                               2050);
        benchmark::DoNotOptimize(cornerCount);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PathDirectDetour)->Unit(benchmark::kMicrosecond);

// 100 agents walking to random places; an agent that arrives is sent somewhere else, as the game's
// patrolling enemies are.
void BM_CrowdUpdate100(benchmark::State& state) {
    NavMesh& mesh = arenaMesh();
    auto crowd = Crowd::create(mesh, CrowdSettings{}, nullptr);
    const auto starts = randomPoints(mesh, 100, 21);
    const auto goals = randomPoints(mesh, 1000, 22);
    std::vector<AgentId> ids;
    size_t next = 0;
    AgentParams params;
    params.stoppingDistance = 0.5f;
    for (const glm::vec3& p : starts) {
        ids.push_back(crowd->addAgent(p, params));
        crowd->setDestination(ids.back(), goals[next++ % goals.size()]);
    }
    // 120 steps of 1/60 s simulate two seconds, so timing starts with agents already under way.
    for (int warm = 0; warm < 120; ++warm) crowd->update(1.0f / 60.0f);
    for (auto _ : state) {
        crowd->update(1.0f / 60.0f);
        for (AgentId id : ids) {
            // Sending arrived agents on keeps the crowd from going idle as iterations add up. The
            // check and the new request are part of the measured time.
            if (crowd->arrived(id)) crowd->setDestination(id, goals[next++ % goals.size()]);
        }
    }
}
BENCHMARK(BM_CrowdUpdate100)->Unit(benchmark::kMicrosecond);

// 100 agents chasing one moving target, their destination set every frame (a wave closing in).
void BM_CrowdChase100(benchmark::State& state) {
    NavMesh& mesh = arenaMesh();
    auto crowd = Crowd::create(mesh, CrowdSettings{}, nullptr);
    const auto starts = randomPoints(mesh, 100, 31);
    std::vector<AgentId> ids;
    AgentParams params;
    params.stoppingDistance = 2.0f;
    for (const glm::vec3& p : starts) ids.push_back(crowd->addAgent(p, params));
    const auto route = randomPoints(mesh, 64, 32);
    float t = 0.0f;
    auto target = [&] {
        // Walks the route at 5 units/s, as the player might.
        const float leg = t * 5.0f / 20.0f;
        // A leg of the route lasts 20 / 5 = 4 seconds. At t = 10, leg is 2.5, so k is 2 and the
        // target is halfway between route[2] and route[3]; after the last point it wraps to the
        // first.
        const size_t k = static_cast<size_t>(leg) % route.size();
        const glm::vec3 a = route[k];
        const glm::vec3 b = route[(k + 1) % route.size()];
        return glm::mix(a, b, leg - std::floor(leg));
    };
    for (int warm = 0; warm < 120; ++warm) {
        t += 1.0f / 60.0f;
        for (AgentId id : ids) crowd->setDestination(id, target());
        crowd->update(1.0f / 60.0f);
    }
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        // Evaluated once per frame, so the agents share one goal and the interpolation is not
        // timed 100 times.
        const glm::vec3 goal = target();
        for (AgentId id : ids) crowd->setDestination(id, goal);
        crowd->update(1.0f / 60.0f);
    }
}
BENCHMARK(BM_CrowdChase100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
