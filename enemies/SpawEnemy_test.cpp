#include "enemies/SpawEnemy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/scenes.h"
#include "engine/timing.h"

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

    void SetUp() override {
        SpawEnemy::score = 0;
        SpawEnemy::ins.reset();
        canvas = &e.createObject("Canvas");
        auto& panel = e.createObject("SimPanel", canvas);
        score = &label(panel, "TextScore", "分数 0");
        label(panel, "TextLevel", "关卡 1");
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
                                           MissingCase{"Canvas/SimPanel/TextToast", "SimPanel/TextToast"}));

TEST_F(Game, AddScoreOnASpawnerThatNeverStartedIsASetupError) {
    SpawEnemy& s = spawner();  // created, not yet through its first frame
    RecordingLog log;
    e.callOperation(s, *s.classInfo().operation("addScore"), Value(std::int32_t{100}));
    EXPECT_TRUE(log.contains(LogLevel::Error, "SpawEnemy.textScore"));
    EXPECT_EQ(score->text, "分数 0");
    EXPECT_FALSE(toast->object().activeSelf());
}

}  // namespace
