/*
 * Runs the navigation service inside whole engines. Scene files written to temporary folders are
 * loaded, frames are run, and then the build report, the agents, the log and the path queries are
 * checked. Game owns one engine and can restart it on the same data folder, which is how the mesh
 * cache is tested across runs. The later tests take their level from NavWorld and query through
 * Navigation, which reaches the current engine, so a test works with one engine at a time.
 */
#include "engine/navigation/navigation_system.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/navigation/navigation_test_support.h"
#include "engine/scenes.h"

using namespace rd;
using namespace rd::test;

namespace {

// A scene file of the test level; `wallZ` moves the wall, `navigation` is its settings value.
std::string levelFile(float wallZ = -3, const char* navigation = R"({"agentRadius": 0.4})") {
    // The ground's top is at y = 0. With wallZ = -3 the wall spans z from -10, the ground's edge,
    // to 4, so the way from x = -5 to x = 5 leads round the end at z = 4.
    return std::string(R"({"settings": {"navigation": )") + navigation + R"(},
      "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Wall", "position": [0, 1, )" +
           std::to_string(wallZ) + R"(],
         "components": [{"type": "BoxCollider", "size": [0.5, 2, 14]}]},
        {"name": "Enemy", "position": [-5, 0, 0], "components": [{"type": "NavMeshAgent", "speed": 2}]}
      ]})";
}

// An assets folder with a build list of scenes, an engine on it, and its data folder.
struct Game {
    // Both folders are declared before the engine, so they are destroyed after it and outlast
    // whatever the engine still does with them while shutting down.
    TempDir assets;
    TempDir data;
    std::unique_ptr<Engine> e;

    explicit Game(const std::vector<std::pair<std::string, std::string>>& scenes,
                  const TempDir* sharedData = nullptr) {
        json build = {{"scenes", json::array()}};
        for (auto& [name, text] : scenes) {
            assets.write("scenes/" + name + ".json", text);
            build["scenes"].push_back({{"name", name}, {"path", "scenes/" + name + ".json"}});
        }
        assets.write("build.json", build.dump());
        start(sharedData ? *sharedData : data);
    }
    void start(const TempDir& dataDir) {
        // The old engine must be gone before the next is constructed. Assignment alone would build
        // the new one first, and two engines would exist at once.
        e.reset();
        e = std::make_unique<Engine>(
            EngineConfig{.seed = 1, .assetsDir = assets.path, .dataDir = dataDir.path, .logToStderr = false});
        // Scene files name their components by type, so the types are registered before a scene is
        // loaded.
        e->types().add<BoxCollider>();
        registerNavigationTypes(e->types());
        loadProjectData(*e);
    }
    void load(const std::string& name) {
        Scenes::load(name);
        e->runFrame(kFrame);
    }
    NavigationSystem& nav() { return e->service<NavigationSystem>(); }
    // Looked up anew on each call, because a load replaces the scene's objects. A reference held
    // over a load is good only for an object kept across loads.
    NavMeshAgent& enemy() { return e->require("Enemy").requireComponent<NavMeshAgent>(); }
};

// The mesh is built when the scene loads, and its agents, placed while the scene loads, walk.
TEST(NavigationSystem, BuildsTheMeshOfALoadedSceneForItsAgents) {
    Game g({{"level", levelFile()}});
    RecordingLog log;
    g.load("level");
    ASSERT_TRUE(g.nav().lastBuild().hasMesh);
    EXPECT_FALSE(g.nav().lastBuild().usedCache);
    // Two box colliders of 6 faces with 2 triangles each: 2 * 12 = 24. The enemy has no collider
    // and adds none.
    EXPECT_EQ(g.nav().lastBuild().triangles, 24);
    EXPECT_FLOAT_EQ(g.nav().mesh()->settings().agentRadius, 0.4f);
    NavMeshAgent& a = g.enemy();
    EXPECT_TRUE(a.isOnNavMesh());
    EXPECT_FLOAT_EQ(a.speed, 2);
    ASSERT_TRUE(a.setDestination({5, 0, 0}));
    for (int i = 0; i < 60; ++i) g.e->runFrame(kFrame);
    // The straight line to the destination stays at z = 0, so a positive z shows that the agent
    // follows the path round the wall.
    EXPECT_GT(a.transform().position().z, 0.5f);                   // heading for the wall's end
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;  // not even at info level
}

struct CacheCase {
    const char* name;
    std::string second;  // the scene loaded after "level"
    bool cached;
};

class Cache : public ::testing::TestWithParam<CacheCase> {};

// The second load of a scene skips the build, in the same run and in the next; a scene whose
// geometry or settings differ is built.
TEST_P(Cache, SecondLoadOfTheSameSceneUsesTheCache) {
    const CacheCase& c = GetParam();
    Game g({{"level", levelFile()}, {"other", c.second}});
    g.load("level");
    ASSERT_FALSE(g.nav().lastBuild().usedCache);
    // Kept to compare with the path on the second scene's mesh: one read back from the cache must
    // give exactly the same corners.
    const auto firstPath = Navigation::findPath({-5, 0, 0}, {5, 0, 0});
    ASSERT_TRUE(firstPath);
    EXPECT_FALSE(std::filesystem::is_empty(g.nav().cacheDir()));

    g.load("other");
    ASSERT_TRUE(g.nav().lastBuild().hasMesh);
    EXPECT_EQ(g.nav().lastBuild().usedCache, c.cached);
    EXPECT_TRUE(g.enemy().isOnNavMesh());
    if (c.cached) {
        EXPECT_EQ(Navigation::findPath({-5, 0, 0}, {5, 0, 0}), firstPath);
    }

    // A new run on the same data folder.
    g.start(g.data);
    // True in every case: whatever "other" needed in the first run, built or cached, is on disk by
    // now.
    g.load("other");
    EXPECT_TRUE(g.nav().lastBuild().usedCache);
}

// "sameScene" is loaded under another scene name, so its hit shows that the name does not matter.
// The other two change one input each: the wall's place with the triangle count unchanged, or the
// agent radius alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cache,
    ::testing::Values(CacheCase{"sameScene", levelFile(), true}, CacheCase{"wallMoved", levelFile(-2), false},
                      CacheCase{"otherAgentRadius", levelFile(-3, R"({"agentRadius": 0.6})"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavigationSystem, AgentsKeptAcrossLoadsMoveOnToTheNewMesh) {
    Game g({{"level", levelFile()}, {"shifted", levelFile(-2)}});
    g.load("level");
    // Taken before the second load, after which two objects are named "Enemy".
    NavMeshAgent& a = g.enemy();
    g.e->keepAcrossLoads(a.object());
    ASSERT_TRUE(a.setDestination({5, 0, 0}));
    g.load("shifted");
    ASSERT_TRUE(a.isOnNavMesh());
    // The kept agent and the new scene's own enemy.
    EXPECT_EQ(g.nav().crowd()->agentCount(), 2);
    // place() hands the remembered destination to the new crowd, and would have dropped it had the
    // new mesh refused it.
    EXPECT_EQ(a.destination(), glm::vec3(5, 0, 0));
    for (int i = 0; i < 30; ++i) g.e->runFrame(kFrame);
    EXPECT_GT(glm::length(a.velocity()), 0.5f);
}

TEST(NavigationSystem, SceneWithoutCollidersHasNoMeshAndSaysSoOnlyWhenAgentsNeedOne) {
    Game g({{"menu", R"({"objects": [{"name": "Canvas"}]})"},
            {"bare", R"({"objects": [{"name": "Enemy", "components": [{"type": "NavMeshAgent"}]}]})"}});
    RecordingLog log;
    g.load("menu");
    // Without agents a failed build is silent. The scene still counts as tried, so later queries
    // do not repeat the build.
    EXPECT_FALSE(Navigation::hasMesh());
    EXPECT_TRUE(log.lines().empty());
    g.load("bare");
    EXPECT_FALSE(Navigation::hasMesh());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "scene \"bare\": the scene has no static colliders"));
}

TEST(NavigationSystem, BadNavigationSettingsAreReportedAndTheDefaultsUsed) {
    Game g({{"level", levelFile(-3, R"({"maxSlope": 120})")}});
    RecordingLog log;
    g.load("level");
    EXPECT_TRUE(log.contains(LogLevel::Error, "navigation mesh of scene \"level\": \"navigation\": "));
    EXPECT_TRUE(log.contains(LogLevel::Error, "maxSlope"));
    // Bad settings are logged but do not stop the build.
    ASSERT_TRUE(Navigation::hasMesh());
    EXPECT_FLOAT_EQ(g.nav().mesh()->settings().maxSlope, 45);
}

TEST(Navigation, FindPathGoesRoundWallsAndIsNoneWhenUnreachable) {
    NavWorld w;
    const auto path = Navigation::findPath({-5, 0, 0}, {5, 0, 0});
    ASSERT_TRUE(path);
    // The start, at least one corner at the wall, and the end.
    ASSERT_GE(path->size(), 3u);
    EXPECT_LT(glm::distance(path->front(), glm::vec3(-5, 0, 0)), 0.2f);
    EXPECT_LT(glm::distance(path->back(), glm::vec3(5, 0, 0)), 0.2f);
    for (const glm::vec3& p : *path)
        if (std::fabs(p.x) < 0.5f) {
            EXPECT_GT(p.z, 4.0f);
        }
    EXPECT_FALSE(Navigation::findPath({-5, 0, 0}, {40, 0, 0}));  // off the mesh
    EXPECT_FALSE(Navigation::findPath({-5, 0, 0}, {-5, 6, 0}));  // far above it
    ASSERT_TRUE(Navigation::nearestPoint({-5, 0.5f, 0}));
    EXPECT_NEAR(Navigation::nearestPoint({-5, 0.5f, 0})->y, 0.0f, 0.15f);
}

TEST(Navigation, UnreachableSpotHasNoPath) {
    NavWorld w;
    // A closed pen on the ground, walls all round x in [3, 7], z in [-8, -4].
    w.box("PenN", {5, 1, -3.9f}, {4.4f, 2, 0.2f});
    // The walls overlap at the corners: this one spans x from 2.8 to 7.2, and the west wall starts
    // at x = 2.8. A gap there would let a path through.
    w.box("PenS", {5, 1, -8.1f}, {4.4f, 2, 0.2f});
    w.box("PenW", {2.9f, 1, -6}, {0.2f, 2, 4.4f});
    w.box("PenE", {7.1f, 1, -6}, {0.2f, 2, 4.4f});
    // mesh() keeps the mesh it has while the scene stays the same, so boxes added later count only
    // after an explicit build.
    w.nav.build(*w.e.activeScene());
    // The pen's floor is walkable, so the missing path below comes from the walls and not from a
    // hole in the mesh.
    ASSERT_TRUE(Navigation::nearestPoint({5, 0, -6}));
    EXPECT_FALSE(Navigation::findPath({-5, 0, 0}, {5, 0, -6}));
    EXPECT_TRUE(Navigation::findPath({-5, 0, 0}, {5, 0, 0}));
}

TEST(Navigation, QueriesWithoutAMeshAreNone) {
    NavWorld w(false);
    EXPECT_FALSE(Navigation::hasMesh());
    EXPECT_FALSE(Navigation::findPath({0, 0, 0}, {1, 0, 0}));
    EXPECT_FALSE(Navigation::nearestPoint({0, 0, 0}));
}

struct Captured : ScenarioOutput {
    std::vector<json> events;
    // The name is folded into the fields, so a whole event can be compared as one JSON value.
    void emit(const std::string& event, json fields) override {
        fields["event"] = event;
        events.push_back(std::move(fields));
    }
};

TEST(NavigationScenarioSteps, NavpathPrintsRoundedCornersOrNull) {
    NavWorld w;
    ScenarioSteps steps;
    addNavigationScenarioSteps(steps);
    const ScenarioStepDef* def = steps.find("navpath");
    ASSERT_TRUE(def);
    Captured out;
    auto run = [&](const json& step) {
        def->validate(step);
        def->run(step, out);
        // Returned by value, so a result stays valid when later events make the vector reallocate.
        // The step must have emitted something.
        return out.events.back();
    };
    const json path = run({{"step", "navpath"}, {"from", {-5, 0, 0}}, {"to", {5, 0, 0}}});
    EXPECT_EQ(path["event"], "navpath");
    const auto corners = Navigation::findPath({-5, 0, 0}, {5, 0, 0});
    ASSERT_TRUE(corners);
    ASSERT_EQ(path["corners"].size(), corners->size());
    for (size_t i = 0; i < corners->size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const double v = path["corners"][i][k].get<double>();
            // Rounding to four decimals moves a value by at most 0.00005: 1.23456 becomes 1.2346,
            // off by 0.00004. The next check shows that rounding again changes nothing.
            EXPECT_NEAR(v, (*corners)[i][k], 5e-5);
            EXPECT_DOUBLE_EQ(v, std::round(v * 10000.0) / 10000.0);
        }
    }
    // An unreachable target is a normal result, printed as null, while malformed steps throw at
    // validation, before they run.
    EXPECT_EQ(run({{"step", "navpath"}, {"from", {-5, 0, 0}}, {"to", {40, 0, 0}}}),
              json::parse(R"({"event": "navpath", "corners": null})"));
    EXPECT_THROW(def->validate({{"step", "navpath"}, {"from", {0, 0, 0}}}), DataError);
    EXPECT_THROW(def->validate({{"step", "navpath"}, {"from", "here"}, {"to", {0, 0, 0}}}), DataError);
}

}  // namespace
