/*
 * Drives the focus with simulated key presses on a two by two grid of buttons and checks where it
 * lands and which callbacks reach the Recorder. Each test builds its own Grid, whose constructor
 * runs one frame before the first key. The cases cover moving and clicking, a dialog that covers
 * the grid, and a touch rig that takes the arrows away.
 */
#include <gtest/gtest.h>

#include "engine/ui/ui_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

/// A 1000 x 500 screen with a 2 x 2 grid of buttons, each recording its click and its hover.
struct Grid {
    Engine e;
    Canvas* cv;
    Recorder* rec;
    Button* b[4];

    Grid() {
        Screen::setSize(1000, 500);
        cv = &canvas(e, "Canvas");
        rec = &cv->object().addComponent<Recorder>();
        const glm::vec2 at[4] = {{-200, 100}, {200, 100}, {-200, -100}, {200, -100}};
        const char* names[4] = {"TopLeft", "TopRight", "BottomLeft", "BottomRight"};
        for (int i = 0; i < 4; ++i) {
            RectTransform& r = element(e, cv->object(), names[i], kHalf, kHalf, kHalf, at[i], {120, 96});
            // focusable needs a raycast to hit the button at its centre; the Image is the graphic
            // it can land on.
            r.object().addComponent<Image>();
            b[i] = &r.object().addComponent<Button>();
            b[i]->onClick.add(*rec, "count", i);
            b[i]->onPointerEnter.add(*rec, "topDown");
        }
        e.runFrame(0.02f);
    }

    // Press and release get a frame each, so the next call is a fresh key-down, and processKeys,
    // which acts once per frame, sees it.
    void key(Key k) {
        frameWith(e, [k] { InputDevices::keyEvent(k, true); });
        frameWith(e, [k] { InputDevices::keyEvent(k, false); });
    }
    std::string focused() const {
        SceneObject* f = UiFocus::focused();
        return f ? f->name() : "";
    }
};

TEST(Focus, ArrowsMoveBetweenNeighboursAndReturnClicks) {
    Grid g;
    EXPECT_EQ(g.focused(), "");
    g.key(Key::DownArrow);
    EXPECT_EQ(g.focused(), "TopLeft") << "the first press focuses the top-left button";
    EXPECT_EQ(g.rec->take(), std::vector<std::string>{"topDown"}) << "focus shows as hovering";
    g.key(Key::RightArrow);
    EXPECT_EQ(g.focused(), "TopRight");
    g.key(Key::DownArrow);
    EXPECT_EQ(g.focused(), "BottomRight");
    g.key(Key::DownArrow);
    EXPECT_EQ(g.focused(), "BottomRight") << "nothing further down: the focus stays";
    // From BottomRight, BottomLeft scores 400 and TopLeft 400 + 2 * 200 = 800, so the focus lands
    // on index 2, hence "count2" below.
    g.key(Key::LeftArrow);
    g.rec->take();
    g.key(Key::Return);
    EXPECT_EQ(g.rec->take(), std::vector<std::string>{"count2"});
}

TEST(Focus, ADialogOnTopKeepsTheFocusInsideIt) {
    Grid g;
    // A full-screen dimmer with one button over the grid, as a quit dialog.
    RectTransform& dim = element(g.e, g.cv->object(), "Dialog", kZero, kOne, kHalf, kZero, kZero);
    dim.object().addComponent<Image>();
    RectTransform& ok = element(g.e, dim.object(), "Ok", kHalf, kHalf, kHalf, {0, 0}, {120, 96});
    ok.object().addComponent<Image>();
    ok.object().addComponent<Button>().onClick.add(*g.rec, "click");
    g.key(Key::UpArrow);
    EXPECT_EQ(g.focused(), "Ok");
    // Ok is the one candidate left, and move skips the current button, so nothing is chosen and
    // the focus stays.
    g.key(Key::LeftArrow);
    EXPECT_EQ(g.focused(), "Ok") << "the buttons under the dimmer take no focus";
    g.rec->take();
    g.key(Key::Return);
    EXPECT_EQ(g.rec->take(), std::vector<std::string>{"click"});
}

TEST(Focus, StandsAsideWhileATouchRigIsOnAndSkipsDisabledButtons) {
    Grid g;
    // With TopLeft out, TopRight is next in reading order, ahead of the lower row.
    g.b[0]->interactable = false;
    g.key(Key::DownArrow);
    EXPECT_EQ(g.focused(), "TopRight") << "a disabled button takes no focus";
    auto& rig = g.e.createObject("TouchControls").addComponent<TouchControls>();
    g.key(Key::LeftArrow);
    EXPECT_EQ(g.focused(), "") << "in play the arrows are the player's";
    g.rec->take();
    g.key(Key::Return);
    EXPECT_TRUE(g.rec->take().empty());
    rig.disableControls();
    // The rig cleared the focus, so this press starts over and picks a first button instead of
    // moving down.
    g.key(Key::DownArrow);
    EXPECT_EQ(g.focused(), "TopRight");
}

}  // namespace
