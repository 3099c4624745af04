/*
 * Drives the in-game canvas script in a loaded scene1 by calling its registered operations by
 * name. The checks look at the effects outside the script: the time scale, the touch controls,
 * stored settings, label texts, host calls and log lines. Scene changes and callbacks need frames
 * to happen, so most tests step frames between an action and its check. Time scale and score are
 * static state, which some tests put back at their end.
 */
#include <gtest/gtest.h>

#include <optional>

#include "enemies/SpawEnemy.h"
#include "engine/audio.h"
#include "engine/settings.h"
#include "engine/timing.h"
#include "engine/ui.h"
#include "game_state/Static.h"
#include "menus/CanvasScript.h"
#include "menus/menus_test_support.h"

using menus_test::Game;

namespace {

/// scene1 loaded: the HUD's canvas with its script, pause group and the touch controls.
struct Map : Game {
    // The load takes effect during a frame, so one is run before anything is looked up. Taking the
    // host's record then drops the calls made while the scene started, and the tests see only
    // their own.
    Map() {
        rd::Scenes::load("scene1");
        frame(0.02f);
        host->take();
    }
    CanvasScript& script() { return e.require("Canvas").requireComponent<CanvasScript>(); }
    rd::SceneObject& group() { return *e.findByPath("Canvas/SimPanel/GroupPause"); }
    rd::Text& soundLabel() {
        return e.findByPath("Canvas/SimPanel/GroupPause/BG/ButtonSound/Text")->requireComponent<rd::Text>();
    }
    rd::TouchControls& rig() { return e.require("TouchControls").requireComponent<rd::TouchControls>(); }
    // Reading the record also empties it: the count-down test expects 1 after each of two signals,
    // not 1 and then 2.
    int countDowns() {
        int n = 0;
        for (auto& m : host->methods()) n += m == "ADCountDown";
        return n;
    }
};

}  // namespace

TEST(CanvasScript, PauseAndContinueSwitchTimeTheRigAndTheGroup) {
    Map m;
    m.call(m.script(), "pauseClick");
    EXPECT_TRUE(m.group().activeSelf());
    EXPECT_EQ(rd::Time::timeScale(), 0.0f);
    EXPECT_FALSE(m.rig().controlsEnabled());
    // The whole list is compared: one pause click makes exactly two pop-up requests and no other
    // host call.
    EXPECT_EQ(m.host->methods(), (std::vector<std::string>{"ADShowPop", "ADShowPop"}));
    m.call(m.script(), "continueClick");
    EXPECT_FALSE(m.group().activeSelf());
    EXPECT_EQ(rd::Time::timeScale(), 1.0f);
    EXPECT_TRUE(m.rig().controlsEnabled());
}

// One row of the sound test. An empty `stored` means the key was never written; `volume` is the
// one expected after the first toggle. Every row must fill `afterToggle`, which the test
// dereferences without asking.
struct SoundCase {
    std::optional<int> stored;
    const char* afterPause;
    std::optional<int> afterToggle;
    float volume;
    const char* labelAfterToggle;
};

TEST(CanvasScript, TheSoundLabelAndToggleFollowTheStoredSetting) {
    const SoundCase cases[] = {
        {std::nullopt, "声音开启", 0, 0, "声音关闭"},
        {1, "声音开启", 0, 0, "声音关闭"},
        {0, "声音关闭", 1, 1, "声音开启"},
        {2, "unchanged", 2, 1, "unchanged"},  // not written by the game: left alone
    };
    for (const auto& c : cases) {
        Map m;
        // A known start: the row storing 2 expects the volume still at 1 after the toggle.
        rd::AudioListener::setVolume(1);
        if (c.stored) rd::Settings::setInt("sound", *c.stored);
        // A marker text, so that a label the script leaves alone can be told from one it rewrites.
        m.soundLabel().text = "unchanged";
        m.call(m.script(), "pauseClick");
        EXPECT_EQ(m.soundLabel().text, c.afterPause) << c.stored.value_or(-1);
        m.call(m.script(), "soundOnOff");
        EXPECT_EQ(rd::Settings::getInt("sound"), *c.afterToggle);
        EXPECT_EQ(rd::AudioListener::volume(), c.volume);
        EXPECT_EQ(m.soundLabel().text, c.labelAfterToggle);
        // A second toggle returns to the stored value. With no stored value the first toggle
        // writes 0 and the second 1, hence value_or(1).
        if (c.stored != 2) {
            m.call(m.script(), "soundOnOff");  // and back
            EXPECT_EQ(rd::Settings::getInt("sound"), c.stored.value_or(1));
            EXPECT_EQ(rd::AudioListener::volume(), c.volume == 0 ? 1.0f : 0.0f);
        }
        // pauseClick left the time scale at 0; the next row must start with time running.
        rd::Time::setTimeScale(1);
    }
}

TEST(CanvasScript, TheCountDownCountsPlayNotPauseAndFiresOncePerLongFrame) {
    Map m;
    // 28 frames of 0.5 s make 14 s of play, just short of the 15 s interval.
    m.frames(14 * 2, 0.5f);
    EXPECT_EQ(m.countDowns(), 0);
    m.call(m.script(), "pauseClick");
    // 20 s of frames at time scale 0: longer than an interval, yet they add nothing to the timer.
    m.frames(40, 0.5f);
    EXPECT_EQ(m.countDowns(), 0) << "paused: the count-down stands still";
    m.call(m.script(), "continueClick");
    m.frames(2, 0.5f);
    EXPECT_EQ(m.countDowns(), 1);
    EXPECT_EQ(m.script().timer, 0.0f);
    // The timer must end at 0; carrying the rest over two intervals would leave 40 - 30 = 10.
    m.frame(40.0f);  // a frame longer than two intervals
    EXPECT_EQ(m.countDowns(), 1) << "one signal, the excess dropped";
    EXPECT_EQ(m.script().timer, 0.0f);
}

TEST(CanvasScript, MainMenuGoesThroughLoadingWithoutTouchingTheTimeScale) {
    Map m;
    m.call(m.script(), "pauseClick");
    m.host->take();
    m.call(m.script(), "mainMenuClick");
    EXPECT_EQ(Static::sceneName, "menu");
    EXPECT_EQ(m.host->methods(), std::vector<std::string>{"ADShowTable"});
    m.frame(0.02f);
    EXPECT_EQ(m.scene(), "loading");
    EXPECT_EQ(rd::Time::timeScale(), 0.0f);
    // The limit of 200 frames turns a load that never ends into a failed check instead of a hang.
    for (int i = 0; i < 200 && m.scene() != "menu"; ++i) m.frame(0.02f);
    EXPECT_EQ(m.scene(), "menu") << "the load completes while paused";
    // The menu's script sets the time scale in its first frame, so one more frame is needed after
    // the scene has changed.
    m.frame(0.02f);
    EXPECT_EQ(rd::Time::timeScale(), 1.0f) << "the menu sets it back";
}

TEST(CanvasScript, PostScoreReportsTheBestOnlyWhenItIsNotBelowTheScore) {
    Map m;
    rd::Settings::setInt("bestscore", 5);
    SpawEnemy::score = 10;
    m.call(m.script(), "callPostScore");
    m.frames(3);
    EXPECT_FALSE(m.log.contains(rd::LogLevel::Info, "Login")) << "a lower best posts nothing";
    // 20 is not below the score of 10, so this call goes on to report. Being signed out, it only
    // signs in; the same call has to be made again to post.
    rd::Settings::setInt("bestscore", 20);
    m.call(m.script(), "callPostScore");
    m.frames(3);
    EXPECT_TRUE(m.log.contains(rd::LogLevel::Info, "Login Sucess")) << "signed out: a sign-in first";
    m.call(m.script(), "callPostScore");
    m.frames(3);
    EXPECT_TRUE(m.log.contains(rd::LogLevel::Info, "Reported score successfully"));
    // The score is static and would otherwise carry over into later tests.
    SpawEnemy::score = 0;
}
