/*
 * Checks the main menu in its real scene, and its static score report without one. Operations are
 * called by name, and the results are read from the host's recorded calls, the log, the scene name
 * and the stored leaderboard. Entering the menu already makes host calls, such as the banner, so
 * tests that compare whole lists empty the record first.
 */
#include <gtest/gtest.h>

#include "enemies/SpawEnemy.h"
#include "engine/services.h"
#include "engine/timing.h"
#include "game_state/Static.h"
#include "menus/MenuScript.h"
#include "menus/menus_test_support.h"

using menus_test::Game;

namespace {
struct Menu : Game {
    Menu() {
        rd::Scenes::load("menu");
        frame(0.02f);
    }
    MenuScript& script() { return *e.findFirst<MenuScript>(); }
    rd::SceneObject& quit() { return *e.findByPath("Canvas/SimPanel/GroupQuit"); }
};
}  // namespace

TEST(MenuScript, EnteringFromAPausedGameResetsTheTimeScaleAndTheScore) {
    Game g;
    // Leaves a paused game's state behind, so the checks can tell a reset from values that were
    // right already.
    rd::Time::setTimeScale(0);
    SpawEnemy::score = 700;
    rd::Scenes::load("menu");
    g.frames(2);
    EXPECT_EQ(rd::Time::timeScale(), 1.0f);
    EXPECT_EQ(SpawEnemy::score, 0);
    auto calls = g.host->methods();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "showBanner"), calls.end());
}

TEST(MenuScript, PlaySlidesOutThenLoadsTheMapSelectionThroughLoading) {
    Menu m;
    m.frames(60);  // the buttons are in
    m.call(m.script(), "startGame");
    // 1.2 s is past the 1 s wait after which the target scene is named, but short of the 2.5 s at
    // which the menu is left.
    m.frames(60);  // 1.2 s
    EXPECT_EQ(Static::sceneName, "choosescene");
    EXPECT_EQ(m.scene(), "menu") << "the load waits 1.5 s more";
    // About 1.3 s remain, some 65 frames, so the limit of 100 leaves room.
    for (int i = 0; i < 100 && m.scene() == "menu"; ++i) m.frame(0.02f);
    EXPECT_EQ(m.scene(), "loading");
}

TEST(MenuScript, TheBackKeyShowsTheQuitDialogWhoseNoQuits) {
    Menu m;
    EXPECT_FALSE(m.quit().activeSelf());
    m.key(rd::Key::Escape, true);
    EXPECT_TRUE(m.quit().activeSelf());
    m.call(m.script(), "yes");
    EXPECT_FALSE(m.quit().activeSelf());
    auto calls = m.host->take();
    ASSERT_FALSE(calls.empty());
    // The record still holds the calls from entering the menu, so only the last one is looked at.
    EXPECT_EQ(calls.back().method, "moreGame");
    EXPECT_EQ(calls.back().args, std::vector<std::string>{"MOLVERA"});
    EXPECT_TRUE(calls.back().onUiThread) << "sharing calls run on the host's UI thread";
    EXPECT_FALSE(rd::Application::isQuitting());
    // Comes last, as it puts the application into its quitting state.
    m.call(m.script(), "no");
    EXPECT_TRUE(rd::Application::isQuitting());
}

TEST(MenuScript, HostCallsPassTheirFixedTexts) {
    Menu m;
    m.host->take();
    // Each row holds the operation, the host method expected and its arguments. The two names
    // differ for fbPage, which calls "shareFB".
    const std::tuple<const char*, const char*, std::vector<std::string>> cases[] = {
        {"shareGame", "shareGame", {}},
        {"rate", "rate", {}},
        {"fbPage", "shareFB", {"Quellomark"}},
        {"moreGame", "moreGame", {"MOLVERA"}}};
    for (auto& [op, method, args] : cases) {
        m.call(m.script(), op);
        auto calls = m.host->take();
        // Stops the test here if nothing was recorded, before calls[0] is read.
        ASSERT_EQ(calls.size(), 1u) << op;
        EXPECT_EQ(calls[0].method, method);
        EXPECT_EQ(calls[0].args, args);
    }
    MenuScript::callFB();
    EXPECT_EQ(m.host->methods(), std::vector<std::string>{"shareFB"});
}

TEST(MenuScript, WithoutAHostTheFailureReachesTheLog) {
    Menu m;
    m.e.service<rd::HostLink>().install(nullptr);
    // Drops earlier entries, so an error found below comes from the call to rate.
    m.log.clear();
    m.call(m.script(), "rate");
    EXPECT_FALSE(m.log.texts(rd::LogLevel::Error).empty());
}

TEST(MenuScript, AReportWhileSignedOutSignsInAndReportsNothing) {
    Game g;
    // Static, so it works without the menu scene being loaded.
    MenuScript::ReportScore(42);
    g.frames(3);
    EXPECT_TRUE(g.log.contains(rd::LogLevel::Info, "Login Sucess"));
    EXPECT_FALSE(g.log.contains(rd::LogLevel::Info, "Reported score"));
    // A second services object on the same data folder reads what was really stored, apart from
    // what the log claims.
    rd::DesktopGameServices files(g.data.path);
    EXPECT_TRUE(files.read(MenuScript::leaderboardID).empty()) << "not kept for later";
    MenuScript::ReportScore(43);
    g.frames(3);
    EXPECT_TRUE(g.log.contains(rd::LogLevel::Info, "Reported score successfully"));
    auto board = files.read(MenuScript::leaderboardID);
    // One entry, and with 43 not 42: the score dropped at the sign-in did not come back with the
    // later report.
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].score, 43);
}
