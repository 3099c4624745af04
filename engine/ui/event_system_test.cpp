/*
 * These tests drive the event system in two ways and compare the recorded calls, in order, with
 * the expected ones. Board is clicked through the scripted pointer, mostly to find out which
 * element is on top. LookScene gets touch and mouse input frame by frame, to check phases, drags,
 * clicks and hover. In both scenes every bound action ends up in one Recorder, whose take() hands
 * over what has come in since the last call.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "engine/log.h"
#include "engine/ui/ui_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

/// A 1000 x 500 screen: a full-screen backdrop with a pointer-down trigger, a 100 x 100 button in
/// the middle with a label on it, and a recorder that every action calls.
struct Board {
    Engine e;
    Canvas* cv;
    Recorder* rec;
    RectTransform* back;
    Button* button;
    RectTransform* label;

    Board() {
        Screen::setSize(1000, 500);
        cv = &canvas(e, "Canvas");
        rec = &cv->object().addComponent<Recorder>();
        back = &element(e, cv->object(), "Back", kZero, kOne, kHalf, kZero, kZero);
        back->object().addComponent<Image>();
        back->object().addComponent<PointerTrigger>().pointerDown.add(*rec, "backDown");
        // Centred on the screen, the button covers 450..550 across and 200..300 up.
        RectTransform& b = element(e, cv->object(), "Button", kHalf, kHalf, kHalf, kZero, {100, 100});
        b.object().addComponent<Image>();
        button = &b.object().addComponent<Button>();
        button->onPointerDown.add(*rec, "down");
        button->onPointerUp.add(*rec, "up");
        button->onClick.add(*rec, "click");
        // The label fills the button and lies on top of it, so a hit in the middle finds the label
        // first, and the button gets its events only by the climb to the parent.
        label = &element(e, b.object(), "Label", kZero, kOne, kHalf, kZero, kZero);
        label->object().addComponent<Text>().text = "开始";
        e.runFrame(0.02f);
    }

    std::vector<std::string> clickAt(glm::vec2 p) {
        // Both calls use the same point, so no movement comes between them and no frame has to
        // run.
        UiEvents::pointerDown(p);
        UiEvents::pointerUp(p);
        return rec->take();
    }
};

struct TopCase {
    const char* name;
    std::function<void(Board&)> setup;
    // The point is in screen pixels. An empty expected list means that no action ran, whether
    // nothing was hit or something unbound swallowed the press.
    glm::vec2 point;
    std::vector<std::string> expected;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of raw bytes.
void PrintTo(const TopCase& c, std::ostream* os) { *os << c.name; }

class Topmost : public ::testing::TestWithParam<TopCase> {};

TEST_P(Topmost, TheTopmostElementTakesTheEvent) {
    Board s;
    // The setup changes the scene after the board's only frame, and clickAt runs none, so hit
    // testing has to see the change at once.
    GetParam().setup(s);
    EXPECT_EQ(s.clickAt(GetParam().point), GetParam().expected) << GetParam().name;
}

using V = std::vector<std::string>;
// This point lies inside the button; kCorner, below, touches only the backdrop.
const glm::vec2 kMiddle{500, 250};
const glm::vec2 kCorner{20, 20};

INSTANTIATE_TEST_SUITE_P(
    Ui, Topmost,
    ::testing::Values(
        TopCase{"the button over the backdrop", [](Board&) {}, kMiddle, V{"down", "up", "click"}},
        TopCase{"beside the button, the backdrop", [](Board&) {}, kCorner, V{"backDown"}},
        TopCase{"outside the screen, nothing", [](Board&) {}, {-5, 20}, V{}},
        TopCase{"an inactive button lets the backdrop have it",
                [](Board& s) { s.button->object().setActive(false); }, kMiddle, V{"backDown"}},
        TopCase{"a disabled button component with a graphic still blocks, and does nothing",
                [](Board& s) { s.button->setEnabled(false); }, kMiddle, V{}},
        TopCase{"a button that is not interactable catches the pointer and does nothing",
                [](Board& s) { s.button->interactable = false; }, kMiddle, V{}},
        TopCase{"a later sibling on top wins: an overlay that takes the pointer swallows it",
                [](Board& s) {
                    // The image is a raycast target without a handler, and no ancestor takes the
                    // pointer either. The search therefore ends with nobody, and the button below
                    // is not tried.
                    element(s.e, s.cv->object(), "Overlay", kZero, kOne, kHalf, kZero, kZero)
                        .object()
                        .addComponent<Image>();
                },
                kMiddle, V{}},
        TopCase{"an overlay that is not a raycast target lets it through",
                [](Board& s) {
                    auto& img = element(s.e, s.cv->object(), "Overlay", kZero, kOne, kHalf, kZero, kZero)
                                    .object()
                                    .addComponent<Image>();
                    // With the flag off and no handler on the object, nothing makes it a target
                    // any more.
                    img.raycastTarget = false;
                },
                kMiddle, V{"down", "up", "click"}},
        TopCase{"an earlier sibling lies below: the backdrop moved after the button covers it",
                [](Board& s) {
                    s.back->transform().setParent(nullptr, false);  // re-added as the last child
                    s.back->transform().setParent(&s.cv->transform(), false);
                },
                kMiddle, V{"backDown"}},
        TopCase{"a canvas of a higher sort order lies on top",
                [](Board& s) {
                    Canvas& top = canvas(s.e, "Top", 5);
                    auto& t = element(s.e, top.object(), "Cover", kZero, kOne, kHalf, kZero, kZero);
                    // The cover has no graphic: a bound trigger is enough to make it a target.
                    t.object().addComponent<PointerTrigger>().pointerDown.add(*s.rec, "topDown");
                },
                kMiddle, V{"topDown"}},
        TopCase{"a canvas of a lower sort order lies below",
                [](Board& s) {
                    // This layer is walked before the board's canvas, so its full-screen cover
                    // ends up beneath the button although it was created later.
                    Canvas& low = canvas(s.e, "Low", -1);
                    auto& t = element(s.e, low.object(), "Cover", kZero, kOne, kHalf, kZero, kZero);
                    t.object().addComponent<PointerTrigger>().pointerDown.add(*s.rec, "topDown");
                },
                kMiddle, V{"down", "up", "click"}},
        TopCase{"a nested canvas that overrides the sorting lies by its own order, below its parent",
                [](Board& s) {
                    // A later sibling would be on top; its own layer at -1 puts it under the button.
                    auto& n = element(s.e, s.cv->object(), "Nested", kZero, kOne, kHalf, kZero, kZero);
                    Canvas& c = n.object().addComponent<Canvas>();
                    c.overrideSorting = true;
                    c.sortOrder = -1;
                    n.object().addComponent<PointerTrigger>().pointerDown.add(*s.rec, "topDown");
                },
                kMiddle, V{"down", "up", "click"}},
        TopCase{"a nested canvas without the override is only a group of its parent",
                [](Board& s) {
                    auto& n = element(s.e, s.cv->object(), "Nested", kZero, kOne, kHalf, kZero, kZero);
                    // Without overrideSorting the -1 has no effect. The element is walked with the
                    // parent canvas as its last child and so covers the button.
                    n.object().addComponent<Canvas>().sortOrder = -1;
                    n.object().addComponent<PointerTrigger>().pointerDown.add(*s.rec, "topDown");
                },
                kMiddle, V{"topDown"}},
        TopCase{"a moved button is hit where it now lies",
                [](Board& s) {
                    // The centre moves from (500, 250) to (40, 40), so the button now covers
                    // -10..90 both ways and holds the point (45, 45).
                    s.button->getComponent<RectTransform>()->anchoredPosition = {-460, -210};
                },
                {45, 45},
                V{"down", "up", "click"}}));

TEST(Ui, TheLabelOnAButtonPassesTheEventToTheButton) {
    Board s;
    EXPECT_EQ(UiEvents::raycast(kMiddle), &s.label->object());
    EXPECT_EQ(s.clickAt(kMiddle), (V{"down", "up", "click"}));
}

TEST(Ui, ReleasingElsewhereIsNoClick) {
    Board s;
    UiEvents::pointerDown(kMiddle);
    EXPECT_TRUE(s.button->isPressed());
    // The button still gets its Up because the press remembered it. At the corner only the
    // backdrop is hit, which takes no Click, so the release does not lead back to the button. The
    // long way there starts no drag, since nothing on the board takes one.
    UiEvents::pointerUp(kCorner);
    EXPECT_EQ(s.rec->take(), (V{"down", "up"}));
    EXPECT_FALSE(s.button->isPressed());
    EXPECT_FALSE(UiEvents::pointerUp(kCorner));  // nothing held any more
}

TEST(Ui, AnErrorInABoundOperationIsLoggedAndTheNextCallRuns) {
    Board s;
    RecordingLog log;
    // The board's own click call is removed so that the failing call comes first. A recorded
    // "click" then proves that the list went on after the failure.
    s.button->onClick.calls.clear();
    s.button->onClick.add(*s.rec, "fail");
    s.button->onClick.add(*s.rec, "click");
    EXPECT_EQ(s.clickAt(kMiddle), (V{"down", "up", "click"}));
    EXPECT_TRUE(log.contains(LogLevel::Error, "Canvas"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "no active object named"));
}

// ---- touches through the frames ----

/// A look panel over the right half with drag actions and a fire button on it.
struct LookScene {
    Engine e;
    Recorder* rec;
    Button* fire;
    LookScene() {
        Screen::setSize(1000, 500);
        Canvas& cv = canvas(e, "Canvas");
        rec = &cv.object().addComponent<Recorder>();
        // The panel covers 500..1000 across and the full height. It has no graphic and is hit
        // through its drag actions alone.
        auto& panel = element(e, cv.object(), "Look", {0.5f, 0}, kOne, kHalf, kZero, kZero);
        auto& trig = panel.object().addComponent<PointerTrigger>();
        trig.beginDrag.add(*rec, "beginDrag");
        trig.drag.add(*rec, "drag");
        trig.endDrag.add(*rec, "endDrag");
        // Fire is a child of the panel and binds no drag action, so a drag that begins on it goes
        // to the panel.
        auto& f = element(e, panel.object(), "Fire", kHalf, kHalf, kHalf, kZero, {100, 100});  // 700..800
        f.object().addComponent<Image>();
        fire = &f.object().addComponent<Button>();
        fire->onPointerDown.add(*rec, "down");
        fire->onPointerUp.add(*rec, "up");
        fire->onClick.add(*rec, "click");
        e.runFrame(0.02f);
    }
};

// One step is one frame: the touches fed in it and the calls expected by its end.
struct TouchStep {
    std::vector<InputDevices::TouchInput> touches;
    V expected;
};

struct TouchCase {
    const char* name;
    std::vector<TouchStep> frames;
};
void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.name; }

class TouchEvents : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchEvents, PhasesBecomePointerEvents) {
    LookScene s;
    const TouchCase& c = GetParam();
    for (size_t i = 0; i < c.frames.size(); ++i) {
        const auto& touches = c.frames[i].touches;
        frameWith(s.e, [&] {
            // After the first frame an empty list means that nothing new is fed, as with a resting
            // finger. Setting an empty list instead would make the finger vanish and release it as
            // canceled.
            if (!touches.empty() || i == 0) InputDevices::setTouches(touches);
        });
        // The recorder is emptied every frame, so a call that comes a frame early or late fails
        // the case too.
        EXPECT_EQ(s.rec->take(), c.frames[i].expected) << c.name << ", frame " << i;
    }
}

using P = TouchPhase;

// The drag threshold is the default 10 pixels. In the tap the finger slips from 750 to 752, too
// little for a drag. On the panel 600 to 605 is not enough, but 630 is 30 from the press and
// brings beginDrag and drag together. The finger that slides off the button to 900 and lifts back
// at 750 gets a last drag for the way back, but no click, since the press was given up. In the
// last case finger 4 lands left of the panel and hits nothing, so only finger 3's up is recorded.
INSTANTIATE_TEST_SUITE_P(
    Ui, TouchEvents,
    ::testing::Values(
        TouchCase{"a tap on the button clicks it",
                  {{{{0, P::Began, {750, 250}}}, V{"down"}},
                   {{}, V{}},
                   {{{0, P::Ended, {752, 250}}}, V{"up", "click"}}}},
        TouchCase{"a tap within one frame still clicks",
                  {{{{0, P::Ended, {750, 250}, false, {}, true, {750, 250}}}, V{"down", "up", "click"}}}},
        TouchCase{"a drag on the panel starts past the threshold and ends with the finger",
                  {{{{1, P::Began, {600, 100}}}, V{}},
                   {{{1, P::Moved, {605, 100}}}, V{}},
                   {{{1, P::Moved, {630, 100}}}, V{"beginDrag", "drag"}},
                   {{}, V{}},  // resting finger
                   {{{1, P::Moved, {640, 120}}}, V{"drag"}},
                   {{{1, P::Ended, {640, 120}}}, V{"endDrag"}}}},
        TouchCase{"pressing the button and dragging off lets go of the button: no click, the panel drags",
                  {{{{2, P::Began, {750, 250}}}, V{"down"}},
                   {{{2, P::Moved, {900, 250}}}, V{"beginDrag", "up", "drag"}},
                   {{{2, P::Ended, {750, 250}}}, V{"drag", "endDrag"}}}},
        TouchCase{"a second finger taps the button while the first drags the panel",
                  {{{{1, P::Began, {600, 100}}}, V{}},
                   {{{1, P::Moved, {650, 100}}, {2, P::Began, {750, 250}}}, V{"beginDrag", "drag", "down"}},
                   {{{1, P::Moved, {660, 100}}, {2, P::Ended, {750, 250}}}, V{"drag", "up", "click"}},
                   {{{1, P::Ended, {660, 100}}}, V{"endDrag"}}}},
        TouchCase{"a canceled touch lets go without a click",
                  {{{{3, P::Began, {750, 250}}}, V{"down"}}, {{{3, P::Canceled, {750, 250}}}, V{"up"}}}},
        TouchCase{"a finger dropped from the touch list lets go without a click",
                  {{{{3, P::Began, {750, 250}}}, V{"down"}}, {{{4, P::Began, {100, 100}}}, V{"up"}}}}));

TEST(Ui, TouchesFedAfterTheInputPhaseAreHandledOnceByDispatch) {
    LookScene s;
    s.e.runFrame(0.02f);
    // The frame has already run, so dispatch has to bring this touch to the event system. The
    // second dispatch finds the same frame, phase and position and skips it.
    InputDevices::setTouches({{0, TouchPhase::Began, {750, 250}}});
    InputDevices::dispatch();
    InputDevices::dispatch();  // nothing new
    EXPECT_EQ(s.rec->take(), (V{"down"}));
}

TEST(Ui, TheMouseHoversPressesAndClicks) {
    LookScene s;
    // The argument shows up in the recorded name, so entering reads "count1" and leaving "count0".
    s.fire->onPointerEnter.add(*s.rec, "count", Value(1));
    s.fire->onPointerExit.add(*s.rec, "count", Value(0));
    // This first movement is what makes the mouse take part at all.
    frameWith(s.e, [] { InputDevices::mouseMove({750, 250}); });
    EXPECT_EQ(s.rec->take(), (V{"count1"}));
    frameWith(s.e, [] { InputDevices::mouseButton(MouseLeft, true); });
    frameWith(s.e, [] { InputDevices::mouseButton(MouseLeft, false); });
    // One take covers the press and the release frames. No "count" appears, because the mouse
    // stayed on the button throughout.
    EXPECT_EQ(s.rec->take(), (V{"down", "up", "click"}));
    EXPECT_TRUE(UiEvents::isPointerOverUi());
    // This point lies left of the panel, which begins at 500, so the mouse leaves the button and
    // is over no UI at all.
    frameWith(s.e, [] { InputDevices::mouseMove({100, 100}); });
    EXPECT_EQ(s.rec->take(), (V{"count0"}));
    EXPECT_FALSE(UiEvents::isPointerOverUi());
}

}  // namespace
