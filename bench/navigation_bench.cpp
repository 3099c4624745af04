// Navigation through the game-facing layer, on a map of the game's size: ground 100 x 100 with
// 400 static box colliders.
//   agents     one frame of 100 NavMeshAgents walking to random places (the navigation phase,
//              plus the game's arrival checks through the component), against the same walk on
//              the crowd directly, separately and interleaved; both step the crowd at 30 Hz
//   step       one such crowd step
//   pack       one crowd step of 120 agents pressing on one spot, those in reach standing
//   frame      the same, as a whole engine frame
//   path       Navigation::findPath against the same Detour calls made directly
// The interleaved benchmarks (...OverDirect) give the ratios; the others the absolute times.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>

#include "engine/engine.h"
#include "engine/navigation.h"
#include "engine/navigation/navigation_system.h"
#include "engine/physics.h"

namespace {

using namespace rd;

constexpr float kFrame = 1.0f / 60.0f;
// The navigation system steps its crowd at 30 Hz; the direct walk does the same.
constexpr float kCrowdStep = 1.0f / 30.0f;
constexpr float kStopping = 0.5f;

// An engine holding the arena as scene objects with static colliders, and its mesh.
struct Arena {
    std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("rd_navigation_bench_" + std::to_string(::getpid()));
    std::unique_ptr<Engine> e;

    Arena() {
        e = std::make_unique<Engine>(
            EngineConfig{.seed = 1, .assetsDir = {}, .dataDir = data, .logToStderr = false});
        SceneObject& ground = e->createObject("Ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().size = {100, 1, 100};
        std::mt19937 rng(12345);
        auto frand = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
        const int side = 20;
        const float pitch = 96.0f / side;
        for (int i = 0; i < side * side; ++i) {
            SceneObject& box = e->createObject("Crate" + std::to_string(i));
            const float x =
                -48.0f + pitch * (static_cast<float>(i % side) + 0.5f) + (frand() - 0.5f) * pitch * 0.3f;
            const float z =
                -48.0f + pitch * (static_cast<float>(i / side) + 0.5f) + (frand() - 0.5f) * pitch * 0.3f;
            const glm::vec3 size{1.0f + 2.0f * frand(), 1.0f + 3.0f * frand(), 1.0f + 2.0f * frand()};
            box.transform().setPosition({x, size.y * 0.5f, z});
            if (frand() < 0.3f) box.transform().setEulerAngles({0, frand() * 180.0f, 0});
            box.addComponent<BoxCollider>().size = size;
        }
        nav().build(*e->activeScene());
    }
    ~Arena() {
        e.reset();
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    NavigationSystem& nav() { return e->service<NavigationSystem>(); }

    // Deterministic points on the mesh.
    std::vector<glm::vec3> points(int count, unsigned seed) {
        std::mt19937 rng(seed);
        auto coord = [&] { return std::uniform_real_distribution<float>(-48.0f, 48.0f)(rng); };
        std::vector<glm::vec3> out;
        while (static_cast<int>(out.size()) < count)
            if (auto p = Navigation::nearestPoint({coord(), 0.0f, coord()})) out.push_back(*p);
        return out;
    }
};

// 100 NavMeshAgents walking to random places; one that arrives is sent somewhere else, as the
// game's patrolling enemies are.
struct ComponentWalk {
    Arena& arena;
    std::vector<glm::vec3> goals;
    size_t next = 0;
    std::vector<NavMeshAgent*> agents;
    bool wholeFrame = false;

    explicit ComponentWalk(Arena& a) : arena(a), goals(a.points(1000, 22)) {
        const auto starts = arena.points(100, 21);
        for (size_t i = 0; i < starts.size(); ++i) {
            SceneObject& o = arena.e->createObject("Enemy" + std::to_string(i));
            o.setActive(false);
            o.transform().setPosition(starts[i]);
            NavMeshAgent& ag = o.addComponent<NavMeshAgent>();
            ag.stoppingDistance = kStopping;
            o.setActive(true);
            ag.setDestination(goals[next++ % goals.size()]);
            agents.push_back(&ag);
        }
    }
    void frame() {
        if (wholeFrame)
            arena.e->runFrame(kFrame);
        else
            arena.nav().animate(kFrame);
        for (NavMeshAgent* a : agents)
            if (!a->pathPending() && a->hasPath() && a->remainingDistance() <= a->stoppingDistance)
                a->setDestination(goals[next++ % goals.size()]);
    }
};

// The same walk on a crowd of its own on the same mesh, without components or objects.
struct DirectWalk {
    std::unique_ptr<nav::Crowd> crowd;
    std::vector<glm::vec3> goals;
    size_t next = 0;
    std::vector<nav::AgentId> ids;

    explicit DirectWalk(Arena& arena) : goals(arena.points(1000, 22)) {
        nav::CrowdSettings cs;
        cs.maxAgents = 512;  // as the navigation system makes it
        crowd = nav::Crowd::create(*arena.nav().mesh(), cs, nullptr);
        nav::AgentParams params;
        params.stoppingDistance = kStopping;
        for (const glm::vec3& p : arena.points(100, 21)) {
            ids.push_back(crowd->addAgent(p, params));
            crowd->setDestination(ids.back(), goals[next++ % goals.size()]);
        }
    }
    float unstepped = 0.0f;
    void frame() {
        unstepped += kFrame;
        if (unstepped + 1e-4f >= kCrowdStep) {
            crowd->update(unstepped);
            unstepped = 0.0f;
        }
        for (nav::AgentId id : ids)
            if (crowd->arrived(id)) crowd->setDestination(id, goals[next++ % goals.size()]);
    }
};

void BM_Agents100(benchmark::State& state) {
    Arena arena;
    ComponentWalk walk(arena);
    walk.wholeFrame = state.range(0) != 0;
    for (int warm = 0; warm < 120; ++warm) walk.frame();
    for (auto _ : state) walk.frame();
    state.counters["agents"] = static_cast<double>(arena.nav().crowd()->agentCount());
}
BENCHMARK(BM_Agents100)->ArgName("wholeFrame")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CrowdDirect100(benchmark::State& state) {
    Arena arena;
    DirectWalk walk(arena);
    for (int warm = 0; warm < 120; ++warm) walk.frame();
    for (auto _ : state) walk.frame();
}
BENCHMARK(BM_CrowdDirect100)->Unit(benchmark::kMicrosecond);

// One crowd step of the 100 agents at the system's rate (a frame in two at 60 fps).
void BM_CrowdStep100(benchmark::State& state) {
    Arena arena;
    DirectWalk walk(arena);
    for (int warm = 0; warm < 120; ++warm) walk.frame();
    for (auto _ : state) {
        walk.crowd->update(kCrowdStep);
        for (nav::AgentId id : walk.ids)
            if (walk.crowd->arrived(id))
                walk.crowd->setDestination(id, walk.goals[walk.next++ % walk.goals.size()]);
    }
}
BENCHMARK(BM_CrowdStep100)->Unit(benchmark::kMicrosecond);

// One crowd step of 120 agents pressing on one spot that circles slowly (enemies on the
// player): each chases it, and stands while within striking reach of it, as the zombies do.
void BM_CrowdPack120(benchmark::State& state) {
    Arena arena;
    nav::CrowdSettings cs;
    cs.maxAgents = 512;
    auto crowd = nav::Crowd::create(*arena.nav().mesh(), cs, nullptr);
    nav::AgentParams params;
    params.radius = 0.45f;
    params.speed = 4.0f;
    params.acceleration = 16.0f;
    params.stoppingDistance = 1.6f;
    std::vector<nav::AgentId> ids;
    for (const glm::vec3& p : arena.points(120, 23)) ids.push_back(crowd->addAgent(p, params));
    float t = 0.0f;
    auto step = [&] {
        t += kCrowdStep;
        const glm::vec3 spot{6.0f * std::cos(t * 0.2f), 0.0f, 6.0f * std::sin(t * 0.2f)};
        for (const nav::AgentId id : ids) {
            if (glm::distance(crowd->position(id), spot) <= params.stoppingDistance) {
                crowd->stop(id);
            } else {
                crowd->resume(id);
                crowd->setDestination(id, spot);
            }
        }
        crowd->update(kCrowdStep);
    };
    for (int warm = 0; warm < 900; ++warm) step();  // 30 s: the pack has formed
    for (auto _ : state) step();
    state.counters["agents"] = static_cast<double>(crowd->agentCount());
}
BENCHMARK(BM_CrowdPack120)->Unit(benchmark::kMicrosecond);

// Both walks frame by frame, one after the other, so that a busy machine slows both alike;
// "ratio" is the component layer's time over the crowd's.
void BM_Agents100OverDirect(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Arena arena;
    ComponentWalk components(arena);
    DirectWalk direct(arena);
    for (int warm = 0; warm < 120; ++warm) {
        components.frame();
        direct.frame();
    }
    Clock::duration a{}, b{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        components.frame();
        const auto t1 = Clock::now();
        direct.frame();
        const auto t2 = Clock::now();
        a += t1 - t0;
        b += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["components_us"] = std::chrono::duration<double, std::micro>(a).count() / n;
    state.counters["direct_us"] = std::chrono::duration<double, std::micro>(b).count() / n;
    state.counters["ratio"] = std::chrono::duration<double>(a) / std::chrono::duration<double>(b);
}
BENCHMARK(BM_Agents100OverDirect)->Unit(benchmark::kMicrosecond);

// Pairs that have a path, spread over the map.
std::vector<std::pair<glm::vec3, glm::vec3>> pathPairs(Arena& arena) {
    const auto points = arena.points(400, 11);
    std::vector<std::pair<glm::vec3, glm::vec3>> out;
    for (size_t i = 0; i + 1 < points.size() && out.size() < 64; i += 2)
        if (Navigation::findPath(points[i], points[i + 1])) out.emplace_back(points[i], points[i + 1]);
    return out;
}

void BM_PathFacade(benchmark::State& state) {
    Arena arena;
    const auto pairs = pathPairs(arena);
    size_t i = 0;
    for (auto _ : state) {
        const auto& [from, to] = pairs[i++ % pairs.size()];
        auto path = Navigation::findPath(from, to);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_PathFacade)->Unit(benchmark::kMicrosecond);

// Snap both ends, search, straighten: what findPath does, with Detour called directly.
int directQuery(nav::NavMesh& mesh, const glm::vec3& from, const glm::vec3& to) {
    dtNavMeshQuery& query = *mesh.detourQuery();
    const dtQueryFilter& filter = mesh.detourFilter();
    const glm::vec3 ext = mesh.searchExtents();
    static dtPolyRef polys[2048];
    static float corners[2050 * 3];
    dtPolyRef startRef = 0;
    dtPolyRef endRef = 0;
    float startPt[3];
    float endPt[3];
    query.findNearestPoly(&from.x, &ext.x, &filter, &startRef, startPt);
    query.findNearestPoly(&to.x, &ext.x, &filter, &endRef, endPt);
    int polyCount = 0;
    query.findPath(startRef, endRef, startPt, endPt, &filter, polys, &polyCount, 2048);
    int cornerCount = 0;
    query.findStraightPath(startPt, endPt, polys, polyCount, corners, nullptr, nullptr, &cornerCount, 2050);
    benchmark::ClobberMemory();
    return cornerCount;
}

void BM_PathDirectDetour(benchmark::State& state) {
    Arena arena;
    const auto pairs = pathPairs(arena);
    nav::NavMesh& mesh = *arena.nav().mesh();
    size_t i = 0;
    for (auto _ : state) {
        const auto& [from, to] = pairs[i++ % pairs.size()];
        benchmark::DoNotOptimize(directQuery(mesh, from, to));
    }
}
BENCHMARK(BM_PathDirectDetour)->Unit(benchmark::kMicrosecond);

// Both queries on the same pair, one after the other, so that a busy machine slows both alike;
// the "ratio" counter is the façade's time over Detour's. Whichever runs first on a pair meets
// its mesh tiles cold, the second warm, so the order alternates.
void BM_PathFacadeOverDirect(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Arena arena;
    const auto pairs = pathPairs(arena);
    nav::NavMesh& mesh = *arena.nav().mesh();
    Clock::duration facade{}, direct{};
    size_t i = 0;
    auto timeFacade = [&](const glm::vec3& from, const glm::vec3& to) {
        const auto t0 = Clock::now();
        auto path = Navigation::findPath(from, to);
        benchmark::DoNotOptimize(path);
        facade += Clock::now() - t0;
    };
    auto timeDirect = [&](const glm::vec3& from, const glm::vec3& to) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(directQuery(mesh, from, to));
        direct += Clock::now() - t0;
    };
    for (auto _ : state) {
        // Each iteration a new pair, so that the first query of every iteration meets a cold pair;
        // which one goes first flips on each pass over the pairs, so every pair is met cold by both
        // alike. (Two iterations on one pair in turned order left the façade always first on a new
        // pair and plain Detour never: that was the measured 1.2x.)
        const size_t n = i++;
        const auto& [from, to] = pairs[n % pairs.size()];
        if ((n / pairs.size()) % 2 == 0) {
            timeFacade(from, to);
            timeDirect(from, to);
        } else {
            timeDirect(from, to);
            timeFacade(from, to);
        }
    }
    state.counters["ratio"] = std::chrono::duration<double>(facade) / std::chrono::duration<double>(direct);
}
BENCHMARK(BM_PathFacadeOverDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
