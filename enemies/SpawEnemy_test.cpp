#include "enemies/SpawEnemy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine.h"
#include "engine/random.h"
#include "engine/scenes.h"
#include "engine/timing.h"
#include "game_state/ObjectPooler.h"

using namespace rd;

namespace {

constexpr float kDt = 0.02f;

// "Canvas/SimPanel" with the score, level and toast labels (the toast hidden, as scenes keep it),
// and a spawner. The score and the running spawner are class-wide: each test starts them afresh.
struct Game : ::testing::Test {
    std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("rd-enemies-" + std::to_string(::getpid()));
    Engine e{EngineConfig{.dataDir = data, .logToStderr = false}};
    SceneObject* canvas = nullptr;
    Text* score = nullptr;
    Text* toast = nullptr;
    Text* level = nullptr;

    void SetUp() override {
        SpawEnemy::score = 0;
        SpawEnemy::ins.reset();
        canvas = &e.createObject("Canvas");
        auto& panel = e.createObject("SimPanel", canvas);
        score = &label(panel, "TextScore", "分数 0");
        level = &label(panel, "TextLevel", "关卡 1");
        toast = &label(panel, "TextToast", "+100");
        toast->object().setActive(false);
    }
    void TearDown() override {
        SpawEnemy::score = 0;
        SpawEnemy::ins.reset();
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    Text& label(SceneObject& parent, const char* name, const char* text) {
        auto& t = e.createObject(name, &parent).addComponent<Text>();
        t.text = text;
        return t;
    }
    SpawEnemy& spawner() { return e.createObject("SpawEnemy").addComponent<SpawEnemy>(); }
    /// Frames of kDt until `seconds` of game time have passed since `from`.
    void runUntil(double from, double seconds) {
        while (Time::time() < from + seconds - 1e-6) e.runFrame(kDt);
    }
};

TEST_F(Game, TheFirstFrameFindsTheLabelsAndRegistersTheSpawnerLast) {
    SpawEnemy& s = spawner();
    EXPECT_EQ(SpawEnemy::ins.get(), nullptr);
    e.runFrame(kDt);
    EXPECT_EQ(SpawEnemy::ins.get(), &s);
    EXPECT_EQ(s.textScore.get(), score);
    EXPECT_EQ(score->text, "分数 0");  // the scene's text stands until the first score
    // A spawner starting in a later scene replaces it; the score goes on.
    SpawEnemy::score = 300;
    SpawEnemy& next = spawner();
    e.runFrame(kDt);
    EXPECT_EQ(SpawEnemy::ins.get(), &next);
    EXPECT_EQ(SpawEnemy::score, 300);
}

TEST_F(Game, AddScoreShowsTheNewScoreAndTheToast) {
    SpawEnemy& s = spawner();
    e.runFrame(kDt);
    e.types().add<SpawEnemy>();
    s.addScore(100);
    EXPECT_EQ(SpawEnemy::score, 100);
    EXPECT_EQ(score->text, "分数 100");
    EXPECT_TRUE(toast->object().activeSelf());
    EXPECT_EQ(toast->text, "+100");  // the toast's own text is never written
    EXPECT_EQ(dumpStatic(e, "SpawEnemy.score"), 100);
    // By name, as a zombie's death reaches it.
    e.callOperation(s, *s.classInfo().operation("addScore"), Value(std::int32_t{-30}));
    EXPECT_EQ(score->text, "分数 70");
}

TEST_F(Game, TwoToastsOneAndAHalfSecondsApartHideTwoSecondsAfterTheFirst) {
    SpawEnemy& s = spawner();
    e.runFrame(kDt);
    const double first = Time::time();
    s.addScore(100);
    runUntil(first, 1.5);
    s.addScore(100);
    EXPECT_EQ(score->text, "分数 200");
    runUntil(first, 1.98);
    EXPECT_TRUE(toast->object().activeSelf());
    runUntil(first, 2.02);
    EXPECT_FALSE(toast->object().activeSelf());
    runUntil(first, 3.6);  // the second routine ends too, and hides it again
    EXPECT_FALSE(toast->object().activeSelf());
}

TEST_F(Game, TheToastRoutineStartsByName) {
    SpawEnemy& s = spawner();
    e.runFrame(kDt);
    const double start = Time::time();
    EXPECT_TRUE(s.isRunning(s.startRoutine("showToast")));
    EXPECT_TRUE(toast->object().activeSelf());
    runUntil(start, 2.02);
    EXPECT_FALSE(toast->object().activeSelf());
}

struct MissingCase {
    const char* remove;
    const char* named;
};
class MissingLabel : public Game, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingLabel, IsASetupErrorAndLeavesTheSpawnerUnregistered) {
    e.destroy(*e.findByPath(GetParam().remove));
    e.runFrame(kDt);
    RecordingLog log;
    spawner();
    e.runFrame(kDt);
    EXPECT_TRUE(log.contains(LogLevel::Error, GetParam().named));
    EXPECT_EQ(SpawEnemy::ins.get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(SpawEnemy, MissingLabel,
                         ::testing::Values(MissingCase{"Canvas", "Canvas"},
                                           MissingCase{"Canvas/SimPanel/TextScore", "SimPanel/TextScore"},
                                           MissingCase{"Canvas/SimPanel/TextToast", "SimPanel/TextToast"}),
                         // Named by the missing object: the cases hold pointers, whose bytes
                         // would otherwise name the tests differently in every build.
                         [](const ::testing::TestParamInfo<MissingCase>& info) {
                             std::string name = info.param.remove;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(Game, AddScoreOnASpawnerThatNeverStartedIsASetupError) {
    SpawEnemy& s = spawner();  // created, not yet through its first frame
    RecordingLog log;
    e.callOperation(s, *s.classInfo().operation("addScore"), Value(std::int32_t{100}));
    EXPECT_TRUE(log.contains(LogLevel::Error, "SpawEnemy.textScore"));
    EXPECT_EQ(score->text, "分数 0");
    EXPECT_FALSE(toast->object().activeSelf());
}

// ---- waves and levels ----

/// A game with a pool of plain "Enemy" objects, spawn points tagged "Waypoint" and a banner.
struct Waves : Game {
    ObjectPooler* pool = nullptr;
    std::vector<SceneObject*> points;
    SceneObject* banner = nullptr;

    void SetUp() override {
        Game::SetUp();
        SpawEnemy::level = 7;  // what a previous scene left
        level->text = "";
        pool = &e.createObject("ObjectPooler").addComponent<ObjectPooler>();
        banner = &e.createObjectIn(e.prototypes(), "LevelUp");
        banner->addComponent<RectTransform>();
        banner->addComponent<Canvas>();
        auto& text = e.createObject("Text", banner).addComponent<RectTransform>();
        text.sizeDelta = {400, 60};
    }
    void enemies(int amount) {
        auto& proto = e.createObjectIn(e.prototypes(), "Enemy");
        proto.setTag("Enemy");
        ObjectPoolItem item;
        item.amountToPool = amount;
        item.objectToPool.prototype = Ref<SceneObject>(&proto);
        pool->itemsToPool.push_back(item);
    }
    void spawnPoints(std::vector<glm::vec3> at) {
        for (auto p : at) {
            auto& o = e.createObject("SpawnPoint");
            o.setTag("Waypoint");
            o.transform().setPosition(p);
            points.push_back(&o);
        }
    }
    SpawEnemy& start() {
        SpawEnemy& s = spawner();
        s.canvasText.prototype = Ref<SceneObject>(banner);
        return s;
    }
    std::vector<SceneObject*> active() {
        std::vector<SceneObject*> out;
        for (auto& r : pool->pooledObjects)
            if (r->activeSelf()) out.push_back(r.get());
        return out;
    }
    void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) e.runFrame(dt);
    }
    /// Returns the wave's enemies to the pool.
    void clear() {
        for (auto* o : active()) o->setActive(false);
    }
};

// Frames of a quarter second add up exactly, so "more than 8 s" falls on a known frame.
constexpr float kQuarter = 0.25f;

TEST_F(Waves, TheFirstWaveComesInTheFirstFrameAfterEightSeconds) {
    enemies(3);
    spawnPoints({{5, 0, 5}, {-5, 0, 5}});
    start();
    e.runFrame(kQuarter);
    EXPECT_EQ(level->text, "关卡 1");
    EXPECT_EQ(SpawEnemy::level, 1);
    frames(31, kQuarter);  // 8 s exactly: not more than 8
    EXPECT_TRUE(active().empty());
    e.runFrame(kQuarter);
    ASSERT_EQ(active().size(), 1u);
    EXPECT_EQ(active()[0]->transform().position(), glm::vec3(5, 0, 5));
    EXPECT_EQ(active()[0]->transform().rotation(), glm::quat(1, 0, 0, 0));
    frames(32, kQuarter);  // the time over 8 s was dropped: 8 s again is not yet a wave
    EXPECT_EQ(active().size(), 1u);
    e.runFrame(kQuarter);
    EXPECT_EQ(active().size(), 2u);
}

// After 180 s the level rises: the label, the banner that rises for 3 s, and waves of two.
TEST_F(Waves, TheLevelRisesAfter180SecondsAndWavesBringTwo) {
    enemies(40);
    spawnPoints({{5, 0, 5}, {-5, 0, 5}});
    start();
    frames(720, kQuarter);  // 180 s exactly
    EXPECT_EQ(SpawEnemy::level, 1);
    EXPECT_EQ(active().size(), 21u);  // at 8.25, 16.5, ... 173.25 s
    clear();
    e.runFrame(kQuarter);
    EXPECT_EQ(SpawEnemy::level, 2);
    EXPECT_EQ(level->text, "关卡 2");
    EXPECT_TRUE(active().empty());
    SceneObject* copy = e.find("LevelUp");
    ASSERT_NE(copy, nullptr);
    Ref<SceneObject> bannerCopy(copy);
    auto& text = copy->transform().require("Text").object().requireComponent<RectTransform>();
    const float y0 = text.screenPosition().y;
    frames(4, kQuarter);
    EXPECT_NEAR(text.screenPosition().y - y0, 50.0f, 1e-3f);
    frames(7, kQuarter);  // 3 s of steps: the last one done, the copy still there
    EXPECT_NE(bannerCopy.get(), nullptr);
    e.runFrame(kQuarter);
    EXPECT_EQ(bannerCopy.get(), nullptr);
    EXPECT_EQ(active().size(), 2u);  // the wave at 181.5 s brought two
}

// The last spawn point found is never chosen; with one, that one is used.
TEST_F(Waves, OnlyTheFirstTwoOfThreeSpawnPointsAreUsed) {
    enemies(2);
    spawnPoints({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    start();
    int used[3] = {0, 0, 0};
    for (int wave = 0; wave < 21; ++wave) {  // all before the level rises
        frames(33, kQuarter);
        ASSERT_EQ(active().size(), 1u);
        const float x = active()[0]->transform().position().x;
        used[static_cast<int>(x) - 1]++;
        clear();
    }
    EXPECT_GT(used[0], 3);
    EXPECT_GT(used[1], 3);
    EXPECT_EQ(used[2], 0);
}

TEST_F(Waves, WithOneSpawnPointThatOneIsUsed) {
    enemies(1);
    spawnPoints({{7, 0, 7}});
    start();
    frames(33, kQuarter);
    ASSERT_EQ(active().size(), 1u);
    EXPECT_EQ(active()[0]->transform().position(), glm::vec3(7, 0, 7));
}

// A wave larger than the free pool brings what is free, quietly.
TEST_F(Waves, AWaveLargerThanTheFreePoolBringsOnlyTheFree) {
    enemies(3);
    spawnPoints({{1, 0, 0}, {2, 0, 0}});
    start();
    e.runFrame(kQuarter);
    SpawEnemy::level = 5;
    RecordingLog log;
    frames(32, kQuarter);
    EXPECT_EQ(active().size(), 3u);
    frames(33, kQuarter);
    EXPECT_EQ(active().size(), 3u);
    EXPECT_TRUE(log.texts(LogLevel::Error).empty());
    EXPECT_TRUE(log.texts(LogLevel::Warning).empty());
}

}  // namespace
