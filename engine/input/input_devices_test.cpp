/*
 * Checks the device state by feeding it through InputDevices and reading it back through Input and
 * Screen. The touch cases are tables: for each frame, one function to feed and the touches
 * expected afterwards. InputFeed supplies the feed and Reader, a service with a late order,
 * compares the result inside the same runFrame call. The mouse, screen and touch index tests feed
 * and read directly between frames, where the frame number stands still.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "engine/engine.h"
#include "engine/input.h"
#include "tests/support/input_feed.h"

using namespace rd;

namespace {

// The fields follow the order of the braces in the tables below: finger, phase, position, delta,
// raw position.
struct Seen {
    int finger;
    TouchPhase phase;
    glm::vec2 position, delta, raw;
};

// Both vectors are indexed by the same frame number, so they need equal lengths; a frame that
// feeds nothing still needs its empty function.
struct FrameCase {
    const char* name;
    std::vector<std::function<void()>> frames;  // what is fed at the start of each frame
    std::vector<std::vector<Seen>> expected;    // the touches the game sees in each frame
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// The size is asserted first, which leaves the function on a mismatch and keeps the loop from
// indexing past the shorter list. Touches are compared by position in the list, so their order
// matters too.
void expectTouches(const std::vector<Seen>& want, const char* name, size_t frame) {
    const auto& got = Input::touches();
    ASSERT_EQ(got.size(), want.size()) << name << ", frame " << frame;
    ASSERT_EQ(Input::touchCount(), static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(std::string(name) + ", frame " + std::to_string(frame) + ", touch " + std::to_string(i));
        EXPECT_EQ(got[i].fingerId, want[i].finger);
        EXPECT_EQ(got[i].phase, want[i].phase);
        EXPECT_EQ(got[i].position, want[i].position);
        EXPECT_EQ(got[i].deltaPosition, want[i].delta);
        EXPECT_EQ(got[i].rawPosition, want[i].raw);
    }
}

class TouchFrames : public ::testing::TestWithParam<FrameCase> {};

// The device state is fed during the input phase; a probe service reads it afterwards, as the
// game would in its hooks.
struct Reader : EngineService {
    explicit Reader(Engine&) {}
    // Higher than the 100 of DeviceState, so the probe reads after the feeds and the listeners.
    int order() const override { return 1000; }
    std::function<void()> onInput;
    void input() override {
        if (onInput) onInput();
    }
};
using test::InputFeed;

TEST_P(TouchFrames, PhasesAcrossFrames) {
    const FrameCase& c = GetParam();
    Engine e;
    // Declared outside the loop and captured by reference: the one counter selects both the feed
    // and the expectation while runFrame is executing.
    size_t frame = 0;
    e.service<InputFeed>().feed = [&] { c.frames[frame](); };
    e.service<Reader>().onInput = [&] { expectTouches(c.expected[frame], c.name, frame); };
    for (frame = 0; frame < c.frames.size(); ++frame) e.runFrame(0.02f);
}

using P = TouchPhase;
const glm::vec2 kZero{0.0f};

INSTANTIATE_TEST_SUITE_P(
    Devices, TouchFrames,
    ::testing::Values(
        FrameCase{"a finger lands, rests, moves twice in a frame, lifts, and is gone",
                  {[] {
                       // On landing, position and raw position are both (10, 20). The raw one then
                       // stays put through all the later frames.
                       InputDevices::touchEvent(3, P::Began, {10, 20});
                   },
                   [] {},
                   [] {
                       // Two moves add up: (5, 0) and (3, 4) give the expected delta of (8, 4).
                       InputDevices::touchEvent(3, P::Moved, {15, 20});
                       InputDevices::touchEvent(3, P::Moved, {18, 24});
                   },
                   [] {
                       // The lift also moves the finger, from (18, 24) to (18, 30), so the Ended
                       // touch carries a delta of (0, 6). The empty feed after it shows the touch
                       // removed by aging alone.
                       InputDevices::touchEvent(3, P::Ended, {18, 30});
                   },
                   [] {}},
                  {{{3, P::Began, {10, 20}, kZero, {10, 20}}},
                   {{3, P::Stationary, {10, 20}, kZero, {10, 20}}},
                   {{3, P::Moved, {18, 24}, {8, 4}, {10, 20}}},
                   {{3, P::Ended, {18, 30}, {0, 6}, {10, 20}}},
                   {}}},
        FrameCase{"a move in the frame of landing keeps the phase began",
                  {[] {
                      // The delta of (5, 0) is counted although the phase remains Began, and the
                      // raw position keeps the landing point (0, 0).
                      InputDevices::touchEvent(0, P::Began, {0, 0});
                      InputDevices::touchEvent(0, P::Moved, {5, 0});
                  }},
                  {{{0, P::Began, {5, 0}, {5, 0}, {0, 0}}}}},
        FrameCase{"a canceled touch is gone in the next frame, the other finger stays",
                  {[] {
                       InputDevices::touchEvent(1, P::Began, {1, 1});
                       InputDevices::touchEvent(2, P::Began, {2, 2});
                   },
                   [] {
                       // Only finger 1 is fed here. Finger 2 turns Stationary through aging and
                       // moves to the front of the list once finger 1 has gone.
                       InputDevices::touchEvent(1, P::Canceled, {1, 1});
                   },
                   [] {}},
                  {{{1, P::Began, {1, 1}, kZero, {1, 1}}, {2, P::Began, {2, 2}, kZero, {2, 2}}},
                   {{1, P::Canceled, {1, 1}, kZero, {1, 1}}, {2, P::Stationary, {2, 2}, kZero, {2, 2}}},
                   {{2, P::Stationary, {2, 2}, kZero, {2, 2}}}}},
        FrameCase{"scripted touches: delta and raw position default from the finger's last frame",
                  {[] {
                       InputDevices::setTouches({{7, P::Began, {100, 100}}});
                   },
                   [] {
                       // Neither delta nor raw position is given, so they come from the previous
                       // entry: (130, 90) minus (100, 100) is (30, -10), and raw stays (100, 100).
                       InputDevices::setTouches({{7, P::Moved, {130, 90}}});
                   },
                   [] {
                       // Explicit values win over derived ones: the delta would otherwise be (10,
                       // 0) and the raw position (100, 100). The last frame shows that the
                       // explicit raw position is kept while the delta is cleared.
                       InputDevices::setTouches({{7, P::Moved, {140, 90}, true, {1, 2}, true, {50, 50}}});
                   },
                   [] {}},
                  {{{7, P::Began, {100, 100}, kZero, {100, 100}}},
                   {{7, P::Moved, {130, 90}, {30, -10}, {100, 100}}},
                   {{7, P::Moved, {140, 90}, {1, 2}, {50, 50}}},
                   {{7, P::Stationary, {140, 90}, kZero, {50, 50}}}}}));

TEST(Devices, TouchIndexOutOfRangeIsASetupError) {
    Engine e;
    e.runFrame(0.02f);
    EXPECT_THROW(Input::getTouch(0), SetupError);
    // Fed after runFrame, yet visible at once, because reads return the live state of the current
    // frame.
    InputDevices::touchEvent(0, TouchPhase::Began, {1, 1});
    EXPECT_EQ(Input::getTouch(0).fingerId, 0);
    EXPECT_THROW(Input::getTouch(-1), SetupError);
}

TEST(Devices, KeyEdgesReportInTheirOwnFrame) {
    Engine e;
    // One row per frame; the rows are gathered inside the probe and compared together at the end.
    std::vector<std::array<bool, 3>> seen;  // held, down, up
    std::vector<std::function<void()>> feed = {
        [] { InputDevices::keyEvent(Key::Escape, true); },
        [] { InputDevices::keyEvent(Key::Escape, true); },  // repeat while held: no new edge
        [] { InputDevices::keyEvent(Key::Escape, false); },
        [] {},
        [] {
            // Pressed and released before anyone reads: the key isn't held, but both edges are
            // reported, hence {false, true, true}.
            InputDevices::keyEvent(Key::Escape, true);
            InputDevices::keyEvent(Key::Escape, false);
        },
    };
    size_t frame = 0;
    e.service<InputFeed>().feed = [&] { feed[frame](); };
    e.service<Reader>().onInput = [&] {
        seen.push_back(
            {Input::getKey(Key::Escape), Input::getKeyDown(Key::Escape), Input::getKeyUp(Key::Escape)});
    };
    for (frame = 0; frame < feed.size(); ++frame) e.runFrame(0.02f);
    std::vector<std::array<bool, 3>> want = {{true, true, false},
                                             {true, false, false},
                                             {false, false, true},
                                             {false, false, false},
                                             {false, true, true}};
    EXPECT_EQ(seen, want);
}

TEST(Devices, KeyNames) {
    Key k{};
    ASSERT_TRUE(keyFromName("escape", k));
    EXPECT_EQ(k, Key::Escape);
    ASSERT_TRUE(keyFromName("w", k));
    EXPECT_EQ(k, Key::W);
    ASSERT_TRUE(keyFromName("UpArrow", k));
    EXPECT_EQ(k, Key::UpArrow);
    // Only whole names match, apart from case, so neither a prefix nor an empty string finds a
    // key.
    EXPECT_FALSE(keyFromName("Esc", k));
    EXPECT_FALSE(keyFromName("", k));
    EXPECT_STREQ(keyName(Key::Alpha1), "Alpha1");
}

TEST(Devices, MouseMovementAndWheelLastOneFrame) {
    Engine e;
    e.runFrame(0.02f);
    InputDevices::mouseMove({10, 10});
    InputDevices::mouseMove({12, 15});
    InputDevices::mouseWheel({0, 1});
    InputDevices::mouseButton(MouseLeft, true);
    EXPECT_EQ(Input::mousePosition(), glm::vec2(12, 15));
    EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, 1));
    EXPECT_TRUE(Input::getMouseButtonDown(MouseLeft));
    // Button numbers outside 0 to 2 read as not pressed instead of failing.
    EXPECT_FALSE(Input::getMouseButton(7));
    // A new frame clears the wheel and lets the button edge expire, while the position and the
    // held button persist.
    e.runFrame(0.02f);
    EXPECT_EQ(Input::mousePosition(), glm::vec2(12, 15));
    EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, 0));
    EXPECT_TRUE(Input::getMouseButton(MouseLeft));
    EXPECT_FALSE(Input::getMouseButtonDown(MouseLeft));
}

TEST(Devices, ScreenDefaultsAndSafeArea) {
    Engine e;
    EXPECT_EQ(Screen::width(), 1280);
    Screen::setSize(720, 1280);
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 0, 720, 1280}));  // follows the size until set
    Screen::setSafeArea({0, 40, 720, 1200});
    // Once set, the safe area no longer follows the screen size.
    Screen::setSize(800, 1300);
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 40, 720, 1200}));
    // Sizes below one pixel are raised to 1.
    Screen::setSize(0, -5);
    EXPECT_EQ(Screen::width(), 1);
    EXPECT_EQ(Screen::height(), 1);
    EXPECT_EQ((Rect{0, 0, 1280, 720}).toString(), "(x:0.00, y:0.00, width:1280.00, height:720.00)");
}

}  // namespace
