/*
 * Checks the control panel and the safe-area panel in a running engine: touches are fed in a
 * frame's input phase, then the tests read the axes, buttons, tracked finger and log lines that
 * result. A drag test calls OnDragBegin before moving a finger, since the panel ignores touches
 * otherwise. Expected axis values are worked out here from the smoothing formula at a fixed 1/60 s
 * frame, so a change to that formula has to be made in both places.
 */
#include "player/UIMyPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "engine/scenes.h"
#include "engine/settings.h"
#include "player/SimulatorPanel.h"
#include "player/player_test_support.h"

using namespace rd;
using player_test::World;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Screen 1000 x 500; the fire button covers x 890..990, y 10..110 (lower right).
struct Panel : World {
    // Members are set up in the order they stand here, so the canvas must come before the elements
    // placed under it. Anchored and pivoted at the lower right corner, offset by (-10, 10) and 100
    // wide, the button has its right edge at 1000 - 10 = 990 and its left at 890.
    SceneObject& cv = canvas();
    RectTransform& fire = element(cv, "Fire", {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {100, 100});
    UIMyPanel& panel = [this]() -> UIMyPanel& {
        Screen::setSize(1000, 500);
        auto& rt = element(cv, "SimPanel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        return rt.object().addComponent<UIMyPanel>();
    }();

    glm::vec2 look() const { return {Input::getAxis("Mouse X"), Input::getAxis("Mouse Y")}; }
};

// ---- buttons ----

struct ButtonCase {
    const char* down;
    const char* up;  // nullptr: nothing releases it
    // Points at the string the panel itself uses, so the test reads its value at run time rather
    // than while the table is built.
    std::string* name;
    const char* text;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.down; }

class Buttons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(Buttons, PressAndReleaseTheNamedButton) {
    const ButtonCase& c = GetParam();
    Panel w;
    EXPECT_EQ(*c.name, c.text);
    w.frame(kDt);
    // Calling by the described name also checks the entry in describe(), not just the handler.
    w.call(w.panel, c.down);
    EXPECT_TRUE(Input::getButton(c.text));
    EXPECT_FALSE(Input::getButtonDown(c.text));  // a new press shows in the next frame only
    w.frame(kDt);
    EXPECT_TRUE(Input::getButtonDown(c.text));
    w.frame(kDt);
    EXPECT_FALSE(Input::getButtonDown(c.text));
    if (c.up) {
        w.call(w.panel, c.up);
        EXPECT_FALSE(Input::getButton(c.text));
    } else {
        for (int i = 0; i < 10; ++i) w.frame(kDt);
        EXPECT_TRUE(Input::getButton(c.text));  // "Sprint" stays pressed for good
    }
}

// The panel has no static name for this button, so its row points here and the name check needs no
// special case.
std::string sprint = "Sprint";

INSTANTIATE_TEST_SUITE_P(
    UIMyPanel, Buttons,
    ::testing::Values(ButtonCase{"PointerDownShootBtn", "PointerUpShootBtn", &UIMyPanel::FireBtn, "Fire"},
                      ButtonCase{"PointerDownReloadBtn", "PointerUpReloadBtn", &UIMyPanel::ReloadBtn,
                                 "Reload"},
                      ButtonCase{"PointerDownJumpBtn", "PointerUpJumpBtn", &UIMyPanel::JumpBtn, "Jump"},
                      ButtonCase{"PointerDownChangeWeaponBtn", "PointerUpChangeWeaponBtn",
                                 &UIMyPanel::ChangeWeaponBtn, "ChangeWeapon"},
                      ButtonCase{"PointerDownRunBtn", nullptr, &sprint, "Sprint"}));

TEST(UIMyPanel, DescribesItsStaticButtonNamesAndDefaults) {
    Panel w;
    w.e.types().add<UIMyPanel>();
    EXPECT_EQ(dumpStatic(w.e, "UIMyPanel.FireBtn"), "Fire");
    EXPECT_EQ(dumpStatic(w.e, "UIMyPanel.ChangeWeaponBtn"), "ChangeWeapon");
    EXPECT_TRUE(w.panel.ExcludeRect.empty());
    EXPECT_FALSE(w.panel.onDrag);
    EXPECT_EQ(w.panel.moveFingerId, -1);
}

// ---- CheckRect ----

TEST(UIMyPanel, CheckRectRejectsPointsInAnExcludedRectangleAndNamesTheFirst) {
    Panel w;
    RecordingLog log;
    // An overlapping second rectangle: the first in list order is named.
    RectTransform& big = w.element(w.cv, "Corner", {1, 0}, {1, 0}, {1, 0}, {0, 0}, {300, 300});
    EXPECT_TRUE(w.panel.CheckRect({950, 50}));  // empty list
    w.panel.ExcludeRect = {Ref<RectTransform>(w.fire), Ref<RectTransform>(big)};
    // Corner covers x 700..1000 and y 0..300, all around Fire. So (950, 50) lies in both and the
    // first in the list is named, (990, 50) lies only in Corner, and (750, 400) in neither because
    // its y is above 300.
    struct {
        glm::vec2 point;
        bool accepted;
        const char* logged;
    } cases[] = {
        {{950, 50}, false, "Fire，校验未通过"},
        {{890, 10}, false, "Fire，校验未通过"},    // lower edges belong to the rectangle
        {{990, 50}, false, "Corner，校验未通过"},  // its upper edge does not: the next one holds it
        {{750, 400}, true, nullptr},
        {{100, 100}, true, nullptr},
    };
    for (auto& c : cases) {
        log.clear();
        EXPECT_EQ(w.panel.CheckRect(c.point), c.accepted) << c.point.x << "," << c.point.y;
        auto lines = log.texts(LogLevel::Info);
        if (c.logged) {
            EXPECT_EQ(lines, std::vector<std::string>{c.logged});
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // By name, as scenario calls reach it: the point as two number texts.
    EXPECT_FALSE(w.call(w.panel, "CheckRect", std::vector<std::string>{"950", "50"}).asBool());
    EXPECT_TRUE(w.call(w.panel, "CheckRect", std::vector<std::string>{"100", "100"}).asBool());
    // Texts that are no finite numbers are refused in the game's own words, naming the text.
    for (std::string bad : {"abc", "1x", "", " 5", "1e39", "nan"}) {
        // A fresh log for each text: the exception thrown by the operation ends up as one logged
        // error and does not reach the test. 1e39 is above the float maximum of about 3.4e38, and
        // nan parses but is not finite.
        RecordingLog log;
        w.call(w.panel, "CheckRect", std::vector<std::string>{"100", bad});
        auto errors = log.texts(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << bad;
        EXPECT_NE(errors[0].find("CheckRect: \"" + bad + "\" is not a number"), std::string::npos)
            << errors[0];
        EXPECT_EQ(errors[0].find("stof"), std::string::npos) << errors[0];
    }
}

TEST(UIMyPanel, ADestroyedExcludedRectangleIsASetupErrorNotACrash) {
    Panel w;
    RecordingLog log;
    w.panel.ExcludeRect = {Ref<RectTransform>(w.fire)};
    w.e.destroy(w.fire.object());
    w.frame(kDt);
    // onFrame calls CheckRect only with a drag on and a touch present, so both are needed to reach
    // the destroyed entry.
    w.panel.OnDragBegin();
    w.frame(kDt, [] { InputDevices::touchEvent(1, TouchPhase::Began, {500, 250}); });
    EXPECT_TRUE(log.contains(LogLevel::Error, "ExcludeRect"));
    EXPECT_EQ(w.look(), glm::vec2(0.0f));
}

TEST(UIMyPanel, ATouchLandingOnAnExcludedButtonNeverTurnsTheViewAndLogsEachFrame) {
    Panel w;
    RecordingLog log;
    w.panel.ExcludeRect = {Ref<RectTransform>(w.fire)};
    w.panel.OnDragBegin();
    w.frame(kDt, [] { InputDevices::touchEvent(3, TouchPhase::Began, {950, 50}); });
    // Dragged out of the button into the look area: its raw position stays on the button.
    w.frame(kDt, [] { InputDevices::touchEvent(3, TouchPhase::Moved, {700, 200}); });
    w.frame(kDt, [] { InputDevices::touchEvent(3, TouchPhase::Moved, {500, 300}); });
    EXPECT_EQ(w.look(), glm::vec2(0.0f));
    EXPECT_EQ(w.panel.moveFingerId, -1);
    // Began, Moved and Moved give one line each, because onFrame checks the landing point before
    // it looks at the phase.
    EXPECT_EQ(log.texts(LogLevel::Info), std::vector<std::string>(3, "Fire，校验未通过"));
}

// ---- the drag step ----

struct LensCase {
    float lens;
    bool stored;  // false: the setting's default of 5 applies
};
void PrintTo(const LensCase& c, std::ostream* os) { *os << "lens " << c.lens; }

class Smoothing : public ::testing::TestWithParam<LensCase> {};

TEST_P(Smoothing, EachFrameMovesTheAxesPartOfTheWayTowardsTheDrag) {
    const LensCase& c = GetParam();
    Panel w;
    // Without a stored value the panel falls back to 5. Each World has its own settings folder, so
    // 12 does not leak into another case.
    if (c.stored) Settings::setFloat("lens", c.lens);
    w.panel.OnDragBegin();
    w.frame(kDt, [] { InputDevices::touchEvent(1, TouchPhase::Began, {500, 250}); });
    EXPECT_EQ(w.look(), glm::vec2(0.0f));  // a landing finger changes nothing
    // 60 px per frame at 60 fps: dx = dy = 1.
    const float t = 1.0f - std::exp(-c.lens * kDt);
    if (c.lens == 5) {
        EXPECT_NEAR(t, 0.08f, 0.001f);
    }
    // The expected axes repeat the panel's steps from rest: with lens 5, x goes 0.400, 0.768,
    // 1.106 and y is 0.7 times that.
    glm::vec2 want(0.0f);
    for (int i = 1; i <= 3; ++i) {
        w.frame(kDt, [i] {
            InputDevices::touchEvent(1, TouchPhase::Moved, {500 + 60.0f * i, 250 + 60.0f * i});
        });
        want.x += (c.lens * 1 - want.x) * t;
        want.y += (c.lens * 1 * 0.7f - want.y) * t;
        EXPECT_NEAR(w.look().x, want.x, 1e-4f) << "frame " << i;
        EXPECT_NEAR(w.look().y, want.y, 1e-4f) << "frame " << i;
    }
    EXPECT_EQ(w.panel.moveFingerId, 1);
    // The offset from the landing point is (60 * i, 60 * i), so its unit vector is (0.707, 0.707)
    // whatever the length; with lens 5 moveDir is (3.54, 2.47, 0).
    EXPECT_NEAR(w.panel.moveDir.x, c.lens * std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(w.panel.moveDir.y, c.lens * 0.7f * std::sqrt(0.5f), 1e-4f);
    EXPECT_EQ(w.panel.moveDir.z, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(UIMyPanel, Smoothing, ::testing::Values(LensCase{5, false}, LensCase{12, true}));

// One step of a look-tracking sequence: what the platform reports, and what the panel shows after.
struct Step {
    std::function<void()> feed;            // in the input phase
    std::function<void(UIMyPanel&)> then;  // after the frame (UI events, which come between frames)
    std::optional<glm::vec2> look;         // none: not checked
    int finger;
};
struct TrackCase {
    const char* name;
    std::vector<Step> steps;
};
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.name; }

class Tracking : public ::testing::TestWithParam<TrackCase> {};

TEST_P(Tracking, FollowsOneFinger) {
    const TrackCase& c = GetParam();
    Panel w;
    w.panel.OnDragBegin();
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        w.frame(kDt, s.feed);
        if (s.then) s.then(w.panel);
        if (s.look) {
            EXPECT_NEAR(w.look().x, s.look->x, 1e-4f) << c.name << ", step " << i;
            EXPECT_NEAR(w.look().y, s.look->y, 1e-4f) << c.name << ", step " << i;
        }
        EXPECT_EQ(w.panel.moveFingerId, s.finger) << c.name << ", step " << i;
    }
}

using P = TouchPhase;
auto ev = [](int f, P p, glm::vec2 at) { return [=] { InputDevices::touchEvent(f, p, at); }; };
// Feeds a before b. In the handover case the panel must meet the lifted finger before the other
// one's move, or that move would be ignored as a second finger.
auto both = [](std::function<void()> a, std::function<void()> b) {
    return [=] {
        a();
        b();
    };
};
// About 0.07996. It has to stand above kOneMove and the table, which are set up from it in file
// order.
const float kT = 1.0f - std::exp(-5.0f / 60.0f);
// After one move of (+60, +60) from rest with lens 5 at 60 fps.
const glm::vec2 kOneMove{5 * kT, 3.5f * kT};

// Each step gives the events, the UI call, the expected axes and the expected finger. A move to
// the same spot has a delta of 0, so the axes shrink by the factor 1 - kT = 0.92, x from 0.400 to
// 0.368. In the handover, finger 1 zeroes the axes and finger 2 then moves by (60, 60), which
// gives kOneMove again. After OnDragStop the finger is still 1, as the next onFrame clears it. An
// empty feed leaves a held finger Stationary, but after a cancel there is no touch at all.
INSTANTIATE_TEST_SUITE_P(
    UIMyPanel, Tracking,
    ::testing::Values(
        TrackCase{"lifting the look finger zeroes both axes at once",
                  {{ev(1, P::Began, {500, 250}), {}, glm::vec2(0), -1},
                   {ev(1, P::Moved, {560, 310}), {}, kOneMove, 1},
                   {ev(1, P::Ended, {560, 310}), {}, glm::vec2(0), -1}}},
        TrackCase{"a tracked finger resting still zeroes both axes and stays tracked",
                  {{ev(1, P::Began, {500, 250}), {}, glm::vec2(0), -1},
                   {ev(1, P::Moved, {560, 310}), {}, kOneMove, 1},
                   {{}, {}, glm::vec2(0), 1}}},
        TrackCase{"with two fingers moving, only the first accepted drives until it lifts",
                  {{both(ev(1, P::Began, {500, 250}), ev(2, P::Began, {300, 250})), {}, glm::vec2(0), -1},
                   {both(ev(1, P::Moved, {560, 310}), ev(2, P::Moved, {0, 0})), {}, kOneMove, 1},
                   // The other finger resting still is not the tracked one: nothing changes.
                   {ev(1, P::Moved, {560, 310}), {}, kOneMove*(1 - kT), 1},
                   // Lifted in the same frame as the other moves: the other is taken at once.
                   {both(ev(1, P::Ended, {560, 310}), ev(2, P::Moved, {60, 60})), {}, kOneMove, 2}}},
        TrackCase{"OnDragStop zeroes both axes while the finger still moves; then nothing is tracked",
                  {{ev(1, P::Began, {500, 250}), {}, glm::vec2(0), -1},
                   {ev(1, P::Moved, {560, 310}), [](UIMyPanel& p) { p.OnDragStop(); }, glm::vec2(0), 1},
                   {ev(1, P::Moved, {620, 370}), {}, glm::vec2(0), -1}}},
        TrackCase{"a canceled touch changes nothing; the frame without touches forgets the finger",
                  {{ev(1, P::Began, {500, 250}), {}, glm::vec2(0), -1},
                   {ev(1, P::Moved, {560, 310}), {}, kOneMove, 1},
                   {ev(1, P::Canceled, {560, 310}), {}, kOneMove, 1},
                   {{}, {}, kOneMove, -1}}},
        TrackCase{"without a drag in progress no touch drives the look",
                  {{ev(1, P::Began, {500, 250}), [](UIMyPanel& p) { p.onDrag = false; }, glm::vec2(0), -1},
                   {ev(1, P::Moved, {560, 310}), {}, glm::vec2(0), -1}}}));

// ---- SimulatorPanel ----

TEST(SimulatorPanel, FitsItsWidthToTheSafeAreaEachTimeItIsEnabled) {
    World w;
    Screen::setSize(1280, 720);
    Screen::setSafeArea({44, 0, 1192, 700});
    SceneObject& cv = w.canvas();
    // Stretched over the 1280 x 720 screen with size offsets (0, -20), it starts 1280 wide and 700
    // high.
    RectTransform& rt = w.element(cv, "SimPanel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {3, 4}, {0, -20});
    RecordingLog log;
    // Enabling happens inside addComponent, so the safe area and the log must be in place before
    // it.
    auto& sim = rt.object().addComponent<SimulatorPanel>();
    EXPECT_EQ(sim.mytransform.get(), &rt);
    EXPECT_EQ(log.texts(LogLevel::Info),
              (std::vector<std::string>{"(x:44.00, y:0.00, width:1192.00, height:700.00)", "1280,720"}));
    EXPECT_FLOAT_EQ(rt.size().x, 1192);
    EXPECT_EQ(rt.anchorMin, glm::vec2(0, 0));  // anchors, height and position are kept
    EXPECT_EQ(rt.anchorMax, glm::vec2(1, 1));
    EXPECT_FLOAT_EQ(rt.size().y, 700);
    EXPECT_EQ(rt.anchoredPosition, glm::vec2(3, 4));

    log.clear();
    Screen::setSafeArea({0, 0, 1000, 720});
    w.frame(kDt);
    EXPECT_FLOAT_EQ(rt.size().x, 1192);  // acts only when enabled
    sim.setEnabled(false);
    sim.setEnabled(true);
    EXPECT_FLOAT_EQ(rt.size().x, 1000);
    // Two lines for the one new enabling; neither the frame nor the disabling logged anything.
    EXPECT_EQ(log.texts(LogLevel::Info).size(), 2u);
}

TEST(SimulatorPanel, WithoutAUiRectangleItIsASetupError) {
    World w;
    RecordingLog log;
    // The missing rectangle is noticed before the first log call, so the setup error comes without
    // the two info lines.
    w.e.createObject("Plain").addComponent<SimulatorPanel>();
    EXPECT_TRUE(log.contains(LogLevel::Error, "RectTransform"));
    EXPECT_TRUE(log.texts(LogLevel::Info).empty());
}

}  // namespace
