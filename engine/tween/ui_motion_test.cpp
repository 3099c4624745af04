/*
 * Checks the slides against positions worked out by hand, and the delayed calls against frame
 * counts. Each test builds its own Engine and steps it with runFrame, so time moves only by the
 * seconds passed in and no real clock is involved. The slide tests run one body over a table of
 * screens, scales, anchors and edges; the rest cover hiding at creation, delayed scene loads and
 * button locks that outlast a hidden or destroyed object.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/timing.h"
#include "engine/tween.h"
#include "engine/ui.h"

using namespace rd;

namespace {

// The screen is in pixels, while pos, size, inStart and outEnd are in canvas units, so a case with
// a scale other than 1 also tests the conversion.
struct MoveCase {
    const char* name;
    glm::ivec2 screen;
    float canvasScale;
    glm::vec2 anchor, pos, size;
    ScreenEdge inEdge, outEdge;
    glm::vec2 inStart, outEnd;
};
// Lets the test framework print a failing case by its name instead of its raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class Moves : public ::testing::TestWithParam<MoveCase> {};

// One button under a scaled canvas. UiMotion is added last because it records home from
// anchoredPosition, which must already be set.
struct Ui {
    Engine e;
    RectTransform* rt;
    UiMotion* anim;
    Ui(const MoveCase& c) {
        Screen::setSize(c.screen.x, c.screen.y);
        auto& cv = e.createObject("Canvas");
        cv.addComponent<RectTransform>();
        cv.addComponent<Canvas>();
        cv.addComponent<CanvasScaler>().scaleFactor = c.canvasScale;
        auto& b = e.createObject("btnPlay", &cv);
        rt = &b.addComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = c.anchor;
        rt->anchoredPosition = c.pos;
        rt->sizeDelta = c.size;
        anim = &b.addComponent<UiMotion>();  // takes its place from where the element stands
        // The order is edge, duration, delay, ease: moving in takes 0.1 + 0.5 = 0.6 seconds in
        // all, moving out 0.5.
        anim->moveInFrom = {c.inEdge, 0.5f, 0.1f, Ease::OutBack};
        anim->moveOutTo = {c.outEdge, 0.5f, 0, Ease::InBack};
    }
    void run(float seconds) {
        // Repeated adding of 0.05 picks up rounding error, and the 1e-4 slack keeps that from
        // causing an extra frame: 0.1 gives 2 frames, 0.55 gives 11.
        for (float t = 0; t < seconds - 1e-4f; t += 0.05f) e.runFrame(0.05f);
    }
};

void expectNear(glm::vec2 got, glm::vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
}

TEST_P(Moves, SlideFromAndToJustBeyondTheEdge) {
    const MoveCase& c = GetParam();
    Ui ui(c);
    ui.anim->moveIn();
    // No frame has run yet, so this proves that moveIn itself puts the element at its start.
    expectNear(ui.rt->anchoredPosition, c.inStart, c.name);
    ui.run(0.1f);  // the delay: still waiting off the screen
    expectNear(ui.rt->anchoredPosition, c.inStart, c.name);
    EXPECT_TRUE(ui.anim->isMoving());
    // Brings the total to 0.65 seconds, one frame more than the 0.6 needed, so rounding cannot
    // leave the slide unfinished.
    ui.run(0.55f);
    expectNear(ui.rt->anchoredPosition, c.pos, c.name);
    EXPECT_FALSE(ui.anim->isMoving());

    ui.anim->moveOut();
    ui.run(0.55f);
    expectNear(ui.rt->anchoredPosition, c.outEnd, c.name);
    // Off the screen, touching the edge it left by.
    Rect r = ui.rt->screenRect();
    // screenRect is in pixels, so it is compared with the screen size directly, whatever the
    // canvas scale.
    float w = static_cast<float>(c.screen.x), h = static_cast<float>(c.screen.y);
    switch (c.outEdge) {
        case ScreenEdge::Left:
            EXPECT_NEAR(r.xMax(), 0, 1e-2f) << c.name;
            break;
        case ScreenEdge::Right:
            EXPECT_NEAR(r.xMin(), w, 1e-2f) << c.name;
            break;
        case ScreenEdge::Top:
            EXPECT_NEAR(r.yMin(), h, 1e-2f) << c.name;
            break;
        case ScreenEdge::Bottom:
            EXPECT_NEAR(r.yMax(), 0, 1e-2f) << c.name;
            break;
    }
}

const glm::vec2 kHalf{0.5f}, kOne{1.0f};

// The corner case by hand: the centre lies at (1220, 675), so the rectangle spans 1170 to 1270
// across and 650 to 700 up. Leaving right takes 1280 - 1170 = 110, and -60 + 110 = 50; leaving at
// the bottom takes -700, and -45 - 700 = -745. At scale 2 the square is 200 pixels high with its
// lower edge at 150, so the top needs 350 pixels, or 175 units.
INSTANTIATE_TEST_SUITE_P(Tween, Moves,
                         ::testing::Values(MoveCase{"centred: in from the left, out to the right",
                                                    {1000, 500},
                                                    1,
                                                    kHalf,
                                                    {0, 0},
                                                    {100, 100},
                                                    ScreenEdge::Left,
                                                    ScreenEdge::Right,
                                                    {-550, 0},
                                                    {550, 0}},
                                           MoveCase{"centred: in from the top, out at the bottom",
                                                    {1000, 500},
                                                    1,
                                                    kHalf,
                                                    {0, 0},
                                                    {100, 100},
                                                    ScreenEdge::Top,
                                                    ScreenEdge::Bottom,
                                                    {0, 300},
                                                    {0, -300}},
                                           MoveCase{"canvas scale 2: distances in canvas units",
                                                    {1000, 500},
                                                    2,
                                                    kHalf,
                                                    {0, 0},
                                                    {100, 100},
                                                    ScreenEdge::Left,
                                                    ScreenEdge::Top,
                                                    {-300, 0},
                                                    {0, 175}},
                                           MoveCase{"a corner element: in from the right, out at the bottom",
                                                    {1280, 720},
                                                    1,
                                                    kOne,
                                                    {-60, -45},
                                                    {100, 50},
                                                    ScreenEdge::Right,
                                                    ScreenEdge::Bottom,
                                                    {50, -45},
                                                    {-60, -745}}));

TEST(UiMotion, HiddenAtStartWaitsOffTheScreen) {
    Engine e;
    Screen::setSize(1000, 500);
    auto& cv = e.createObject("Canvas");
    cv.addComponent<RectTransform>();
    cv.addComponent<Canvas>();
    auto& b = e.createObject("btnShare", &cv);
    // Kept inactive while the fields are filled in, so that onCreate sees hideAtStart and the edge
    // when the object is activated.
    b.setActive(false);
    b.addComponent<RectTransform>().sizeDelta = {100, 100};
    auto& anim = b.addComponent<UiMotion>();
    anim.hideAtStart = true;
    anim.moveInFrom.edge = ScreenEdge::Bottom;
    b.setActive(true);
    // The top edge rests at 300 pixels, hence -300; home must still be the place held before
    // hiding.
    EXPECT_EQ(b.getComponent<RectTransform>()->anchoredPosition, glm::vec2(0, -300));
    EXPECT_EQ(anim.home(), glm::vec2(0, 0));
}

TEST(UiAnimation, LoadsTheSceneAfterTheDelayInScaledTime) {
    Engine e;
    std::vector<std::string> loads;
    UiAnimation::setSceneLoader([&](const std::string& s) { loads.push_back(s); });
    UiAnimation::loadSceneAfter("loading", 1.5f);
    // One second of the 1.5 passes here.
    for (int i = 0; i < 10; ++i) e.runFrame(0.1f);
    Time::setTimeScale(0);  // paused: the wait stands still
    for (int i = 0; i < 10; ++i) e.runFrame(0.1f);
    EXPECT_TRUE(loads.empty());
    Time::setTimeScale(1);
    // Reaches 1.4 seconds of scaled time, still short; had the paused frames counted, the scene
    // would have loaded by now.
    for (int i = 0; i < 4; ++i) e.runFrame(0.1f);
    EXPECT_TRUE(loads.empty());
    // Goes on to 1.7 seconds, clear of the limit on both sides, and the exact comparison also
    // shows that the loader ran once.
    for (int i = 0; i < 3; ++i) e.runFrame(0.1f);
    EXPECT_EQ(loads, std::vector<std::string>{"loading"});
}

TEST(UiAnimation, WithoutASceneLoaderTheRequestIsLogged) {
    Engine e;
    RecordingLog log;
    // The call itself reports nothing; the missing loader is noticed when the delayed call fires
    // in the next frame.
    UiAnimation::loadSceneAfter("loading", 0);
    e.runFrame(0.1f);
    EXPECT_TRUE(log.contains(LogLevel::Error, "scene \"loading\""));
}

TEST(UiAnimation, ButtonsOffForATimeComeBackEvenIfHiddenMeanwhile) {
    Engine e;
    auto& group = e.createObject("GroupQuit");
    auto& a = group.addComponent<Button>();
    auto& child = e.createObject("Yes", &group);
    auto& b = child.addComponent<Button>();
    UiAnimation::disableButtonsForSeconds(group, 0.5f);
    EXPECT_FALSE(a.interactable);
    EXPECT_FALSE(b.interactable);
    // An inactive group must still be reached when the time is up, its child's button included.
    group.setActive(false);
    // 0.4 of the 0.5 seconds: the buttons are still off.
    for (int i = 0; i < 4; ++i) e.runFrame(0.1f);
    EXPECT_FALSE(b.interactable);
    e.runFrame(0.1f);
    EXPECT_TRUE(a.interactable);
    EXPECT_TRUE(b.interactable);
    // Gone meanwhile: nothing to switch back on, nothing breaks.
    UiAnimation::disableButtonsForSeconds(group, 0.1f);
    // Destroyed while the call is pending, so the two frames below pass its 0.1 seconds with no
    // object left to find.
    e.destroy(group);
    e.runFrame(0.1f);
    e.runFrame(0.1f);
}

}  // namespace
