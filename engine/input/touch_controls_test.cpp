/*
 * Checks which axis values and zone states TouchControls produces from scripted touches and keys.
 * Before each frame's input is fed, the table cases put a foreign value on both axes, which
 * reveals whether the rig wrote zero or wrote nothing. The remaining tests cover finger ownership
 * of zones and input fed after the listeners have already run.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <optional>

#include "engine/engine.h"
#include "engine/input.h"
#include "tests/support/input_feed.h"

using namespace rd;

namespace {

constexpr float kOther = 0.25f;  // what another writer left on the axes before each frame

struct Step {
    std::function<void(TouchControls&)> feed;
    std::optional<glm::vec2> axes;  // none: the rig wrote nothing, the other writer's value stands
};

struct RigCase {
    const char* name;
    std::vector<Step> steps;
};
void PrintTo(const RigCase& c, std::ostream* os) { *os << c.name; }

using test::frameWith;
using test::InputFeed;

class Rig : public ::testing::TestWithParam<RigCase> {};

// Replaces the whole touch list with this one finger.
void touch(int finger, TouchPhase phase, glm::vec2 p) { InputDevices::setTouches({{finger, phase, p}}); }

TEST_P(Rig, WritesAndZeroesTheAxes) {
    const RigCase& c = GetParam();
    Engine e;
    Screen::setSize(1000, 1000);  // stick area x < 400, y < 600; full deflection 120 px
    auto& rig = e.createObject("TouchControls").addComponent<TouchControls>();
    size_t i = 0;
    // The foreign values go in before the step's own feed, so a zero written by disableControls
    // within the feed isn't overwritten.
    e.service<InputFeed>().feed = [&] {
        Input::setAxis("Horizontal", kOther);
        Input::setAxis("Vertical", -kOther);
        c.steps[i].feed(rig);
    };
    for (i = 0; i < c.steps.size(); ++i) {
        e.runFrame(0.02f);
        // An empty expectation means the foreign values must still be there, which is different
        // from an expected (0, 0).
        glm::vec2 want = c.steps[i].axes.value_or(glm::vec2(kOther, -kOther));
        EXPECT_NEAR(Input::getAxis("Horizontal"), want.x, 1e-5f) << c.name << ", frame " << i;
        EXPECT_NEAR(Input::getAxis("Vertical"), want.y, 1e-5f) << c.name << ", frame " << i;
    }
}

using P = TouchPhase;
using V = glm::vec2;
auto nothing = [](TouchControls&) {};

INSTANTIATE_TEST_SUITE_P(
    Input, Rig,
    ::testing::Values(
        RigCase{"nothing touches the stick: it writes nothing", {{nothing, {}}, {nothing, {}}}},
        RigCase{"a finger drags the stick, rests, lifts; afterwards nothing is written",
                {{[](auto&) {
                      // The landing point becomes the stick's centre, so the first deflection is
                      // zero.
                      touch(1, P::Began, {200, 200});
                  },
                  V(0, 0)},
                 {[](auto&) {
                      // 60 of 120 pixels to the right of the centre gives 0.5.
                      touch(1, P::Moved, {260, 200});
                  },
                  V(0.5f, 0)},
                 {[](auto&) {
                      touch(1, P::Moved, {200, 80});
                  },
                  V(0, -1)},
                 {[](auto&) {
                      // 300 pixels would be 2.5, which is cut to 1. The next step feeds nothing:
                      // the finger turns Stationary but still owns the stick, so 1 is written
                      // again.
                      touch(1, P::Moved, {500, 200});
                  },
                  V(1, 0)},           // clamped to the circle
                 {nothing, V(1, 0)},  // resting finger
                 {[](auto&) {
                      // Lifting writes zero wherever the finger is; the step after it expects no
                      // write at all.
                      touch(1, P::Ended, {500, 200});
                  },
                  V(0, 0)},
                 {nothing, {}}}},
        RigCase{"a finger landing outside the stick drives no axis",
                {{[](auto&) {
                      touch(2, P::Began, {800, 500});
                  },
                  {}},
                 {[](auto&) {
                      // The finger is now inside the stick's area, but only a landing can claim
                      // the stick.
                      touch(2, P::Moved, {100, 100});
                  },
                  {}}}},
        RigCase{"switched off: zero once, then silent even while the finger moves; on again: a new "
                "finger is needed",
                {{[](auto&) {
                      touch(1, P::Began, {200, 200});
                  },
                  V(0, 0)},
                 {[](auto&) {
                      // The horizontal result of 30 / 120 equals the foreign 0.25, so it is the
                      // vertical zero that proves the write.
                      touch(1, P::Moved, {230, 200});
                  },
                  V(0.25f, 0)},
                 {[](TouchControls& r) {
                      touch(1, P::Moved, {260, 200});
                      // Disabling removes the listener before it can handle this move, so the zero
                      // comes from onDisable and not from the drag.
                      r.disableControls();
                  },
                  V(0, 0)},
                 {[](auto&) {
                      touch(1, P::Moved, {300, 200});
                  },
                  {}},
                 {[](TouchControls& r) {
                      r.enableControls();
                      // Finger 1 has been down all along and arrives as Moved, so the enabled rig
                      // ignores it.
                      touch(1, P::Moved, {320, 200});
                  },
                  {}},
                 {[](auto&) {
                      // Only finger 4 is landing. It takes the stick with (100, 100) as centre,
                      // hence zero, while finger 1 remains unowned.
                      InputDevices::setTouches({{1, P::Moved, {320, 210}}, {4, P::Began, {100, 100}}});
                  },
                  V(0, 0)}}},
        RigCase{"keys write on every change, including the release of the last one",
                {{[](auto&) { InputDevices::keyEvent(Key::W, true); }, V(0, 1)},
                 {nothing, {}},
                 {[](auto&) { InputDevices::keyEvent(Key::RightArrow, true); }, V(1, 1)},
                 {[](auto&) { InputDevices::keyEvent(Key::W, false); }, V(1, 0)},
                 {[](auto&) { InputDevices::keyEvent(Key::RightArrow, false); }, V(0, 0)},
                 {nothing, {}}}},
        RigCase{"a finger on the stick outranks the keys",
                {{[](auto&) {
                      touch(1, P::Began, {200, 200});
                      // The press of A falls in a frame where the stick has a finger, so update
                      // returns before it looks at the keys.
                      InputDevices::keyEvent(Key::A, true);
                  },
                  V(0, 0)},
                 {[](auto&) {
                      // A is still held, but the run that releases the stick also returns before
                      // the keys. The later release of A is a key change and writes zero.
                      touch(1, P::Ended, {200, 200});
                  },
                  V(0, 0)},
                 {[](auto&) { InputDevices::keyEvent(Key::A, false); }, V(0, 0)}}}));

TEST(Rig, ZonesHoldTheirFingerAndLaterZonesLieOnTop) {
    Engine e;
    Screen::setSize(1000, 1000);
    auto& rig = e.createObject("TouchControls").addComponent<TouchControls>();
    // Zone 3 (fire) lies inside zone 0 (look): a finger on it belongs to fire only.
    frameWith(e, [] {
        // Finger 5 lies in both fire and look, and the search from the back gives it to fire. That
        // leaves look free for finger 6.
        InputDevices::setTouches({{5, TouchPhase::Began, {790, 400}}, {6, TouchPhase::Began, {600, 900}}});
    });
    EXPECT_TRUE(rig.zonePressed(3));
    EXPECT_TRUE(rig.zonePressed(0));
    EXPECT_FALSE(rig.zonePressed(1));
    EXPECT_FALSE(rig.zonePressed(99));
    frameWith(e, [] {
        // Finger 6 moves into the stick's area and still belongs to look, which is why the stick
        // stays inactive below.
        InputDevices::setTouches({{5, TouchPhase::Ended, {790, 400}}, {6, TouchPhase::Moved, {100, 100}}});
    });
    EXPECT_FALSE(rig.zonePressed(3));
    EXPECT_TRUE(rig.zonePressed(0));  // a zone keeps its finger wherever it moves
    EXPECT_FALSE(rig.stickActive());
    // Disabling frees the zones at once, although finger 6 was never lifted.
    rig.disableControls();
    EXPECT_FALSE(rig.zonePressed(0));
    EXPECT_FALSE(rig.controlsEnabled());
}

TEST(Rig, StateFedAfterTheInputPhaseIsPickedUpByDispatch) {
    Engine e;
    Screen::setSize(1000, 1000);
    e.createObject("TouchControls").addComponent<TouchControls>();
    e.runFrame(0.02f);  // listeners ran in this frame's input phase already
    InputDevices::setTouches({{1, TouchPhase::Began, {200, 200}}});
    // Replaces the Began entry before any dispatch, so the listeners see only Moved and the rig
    // doesn't claim the finger.
    InputDevices::setTouches({{1, TouchPhase::Moved, {320, 200}, true, {120, 0}}});
    InputDevices::dispatch();
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.0f);  // the finger never began for the rig
    e.runFrame(0.02f);
    InputDevices::setTouches({{2, TouchPhase::Began, {100, 100}}});
    // Dispatching between landing and move lets the rig see Began and take (100, 100) as the
    // centre. The move to (160, 100) is then 60 / 120, or 0.5.
    InputDevices::dispatch();
    InputDevices::setTouches({{2, TouchPhase::Moved, {160, 100}}});
    InputDevices::dispatch();
    EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.5f);
}

}  // namespace
