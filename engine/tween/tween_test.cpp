/*
 * Checks the easing curves by themselves, then tweens running in a real engine stepped with
 * runFrame. Each engine test builds its own Engine, starts tweens through the static Tween calls
 * and compares the object's state after frames of a chosen length. Frame lengths are simple
 * fractions of the durations, so the expected values can be worked out by hand from the curves.
 * Two table-driven suites cover the curves and the shake; the single tests cover adding up,
 * ownership, time scale, completion and refused arguments.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/timing.h"
#include "engine/tween.h"

using namespace rd;

namespace {

/// The signed angle in degrees of a rotation about a unit axis.
float angleAbout(const glm::quat& q, glm::vec3 axis) {
    // A turn by angle a about a unit axis has w = cos(a/2) and a vector part of axis * sin(a/2),
    // so the dot product gives the sine. Using atan2 keeps the sign, which acos(w) would lose.
    return glm::degrees(2.0f * std::atan2(glm::dot(glm::vec3(q.x, q.y, q.z), axis), q.w));
}

struct EaseCase {
    Ease ease;
    float t;
    float expected;
};
// GoogleTest finds PrintTo by argument type and uses it to show the parameter in readable form
// instead of as raw bytes.
void PrintTo(const EaseCase& c, std::ostream* os) { *os << static_cast<int>(c.ease) << " at " << c.t; }

class Easing : public ::testing::TestWithParam<EaseCase> {};

TEST_P(Easing, Curves) {
    EXPECT_NEAR(easeValue(GetParam().ease, GetParam().t), GetParam().expected, 1e-4f)
        << static_cast<int>(GetParam().ease) << " at " << GetParam().t;
}

// The last two cases lie outside 0..1 and check the clamp: Linear at 2 gives 1, OutQuad at -1
// gives 0. InBack at 0.5 is 0.25 * (1.35079 - 1.70158) = -0.0877, below the start.
INSTANTIATE_TEST_SUITE_P(
    Tween, Easing,
    ::testing::Values(EaseCase{Ease::Linear, 0.3f, 0.3f}, EaseCase{Ease::Shake, 0, 0},
                      EaseCase{Ease::Shake, 0.125f, 0.5f}, EaseCase{Ease::Shake, 0.25f, 1},
                      EaseCase{Ease::Shake, 0.5f, 0}, EaseCase{Ease::Shake, 0.75f, -1},
                      EaseCase{Ease::Shake, 0.875f, -0.5f}, EaseCase{Ease::Shake, 1, 0},
                      EaseCase{Ease::InQuad, 0.5f, 0.25f}, EaseCase{Ease::OutQuad, 0.5f, 0.75f},
                      EaseCase{Ease::InOutQuad, 0.25f, 0.125f}, EaseCase{Ease::InOutQuad, 0.75f, 0.875f},
                      EaseCase{Ease::InBack, 0, 0}, EaseCase{Ease::InBack, 0.5f, -0.0876975f},
                      EaseCase{Ease::InBack, 1, 1}, EaseCase{Ease::OutBack, 0.5f, 1.0876975f},
                      EaseCase{Ease::OutBack, 1, 1}, EaseCase{Ease::Linear, 2, 1},
                      EaseCase{Ease::OutQuad, -1, 0}));

struct ShakeCase {
    const char* name;
    TweenSettings settings;
    std::vector<float> angles;  // after each frame of 0.05 s (a quarter of the 0.2 s duration)
    bool playingAtEnd;
};
void PrintTo(const ShakeCase& c, std::ostream* os) { *os << c.name; }

class Shake : public ::testing::TestWithParam<ShakeCase> {};

TEST_P(Shake, AngleThroughTheCycleAndAfterLoops) {
    const ShakeCase& c = GetParam();
    Engine e;
    auto& cam = e.createObject("Camera");
    // The full angle is 1 degree, so the angle measured after each frame equals the curve's value.
    TweenId id = Tween::rotateAround(cam, {0, 1, 0}, 1, 0.2f, c.settings);
    EXPECT_NEAR(angleAbout(cam.transform().localRotation(), {0, 1, 0}), 0, 1e-4f);  // at 0
    for (size_t i = 0; i < c.angles.size(); ++i) {
        e.runFrame(0.05f);
        EXPECT_NEAR(angleAbout(cam.transform().localRotation(), {0, 1, 0}), c.angles[i], 1e-3f)
            << c.name << ", after " << (i + 1) << " quarters";
    }
    EXPECT_EQ(Tween::isPlaying(id), c.playingAtEnd) << c.name;
}

TweenSettings shake(int loops, float delay = 0) {
    TweenSettings s;
    s.ease = Ease::Shake;
    s.loops = loops;
    s.delay = delay;
    return s;
}

// Half a quarter of delay leaves 0.025 s of the first frame, so the samples fall at t = 0.125,
// 0.375, 0.625 and 0.875, giving 0.5, 0.5, -0.5, -0.5; the fifth frame passes the 0.2 s and ends
// at 0. With a delay of a whole quarter, the first frame applies t = 0, hence the leading 0.
INSTANTIATE_TEST_SUITE_P(
    Tween, Shake,
    ::testing::Values(ShakeCase{"once", shake(1), {1, 0, -1, 0, 0}, false},
                      ShakeCase{
                          "two loops restart and then end", shake(2), {1, 0, -1, 0, 1, 0, -1, 0, 0}, false},
                      ShakeCase{"endless", shake(-1), {1, 0, -1, 0, 1, 0, -1, 0, 1, 0, -1, 0}, true},
                      ShakeCase{"after a delay of a quarter", shake(-1, 0.05f), {0, 1, 0, -1, 0, 1}, true},
                      ShakeCase{"a delay of half a quarter shifts the curve",
                                shake(1, 0.025f),
                                {0.5f, 0.5f, -0.5f, -0.5f, 0},
                                false}));

TEST(Tween, TwoShakesOnOneObjectAddUpAndReturnToTheStart) {
    Engine e;
    auto& cam = e.createObject("Camera");
    cam.transform().setLocalEulerAngles({0, 30, 0});
    Tween::rotateAround(cam, {0, 1, 0}, 1, 0.2f, shake(-1));
    Tween::rotateAround(cam, {1, 0, 0}, 1, 0.25f, shake(-1, 0.05f));
    e.runFrame(0.05f);
    // The second tween has only just used up its 0.05 s delay, so the first alone has turned the
    // camera: 30 + 1.
    EXPECT_NEAR(angleAbout(cam.transform().localRotation(), {0, 1, 0}), 31,
                1e-3f);  // on top of where it stood
    // At 0.3 s the first is at a half cycle and the second at the end of its first: both at 0.
    for (int i = 0; i < 5; ++i) e.runFrame(0.05f);
    // Small turns about two axes do not quite commute: back to within a hundredth of a degree.
    glm::quat off = glm::inverse(eulerToQuat({0, 30, 0})) * cam.transform().localRotation();
    // The rotation left over after taking out the starting 30 degrees.
    EXPECT_LT(glm::degrees(glm::angle(off)), 0.05f);
    EXPECT_EQ(Tween::countOn(cam), 2);
}

TEST(Tween, ARelativeRotationLeavesOtherTurnsInPlaceAndRestartsEachCycle) {
    Engine e;
    auto& o = e.createObject("Door");
    TweenSettings s;
    s.ease = Ease::Linear;
    s.loops = 2;
    Tween::rotateAround(o, {0, 1, 0}, 90, 0.25f, s);
    std::vector<float> got;
    // 0.0625 and 0.25 are exact in binary. This matters for a linear curve, where a frame falling
    // just short of the cycle's end would read nearly 90 instead of 0.
    for (int i = 0; i < 8; ++i) {
        if (i == 5) o.transform().rotate({0, 10, 0});  // other code turns it meanwhile
        e.runFrame(0.0625f);                           // a quarter, exactly
        got.push_back(angleAbout(o.transform().localRotation(), {0, 1, 0}));
    }
    // The fourth frame lands on the end of the first cycle and so turns the door back to 0. Before
    // the sixth, the outside turn adds 10 to the 22.5 reached, and the tween adds 22.5 more: 55.
    // The last frame ends the tween at its 90, plus the 10 that stay.
    std::vector<float> want = {22.5f, 45, 67.5f, 0, 22.5f, 55, 77.5f, 100};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << i;
}

TEST(Tween, TweensStopWithTheirObjectAndFollowScaledTime) {
    Engine e;
    auto& a = e.createObject("A");
    auto& b = e.createObject("B");
    auto& c = e.createObject("C");
    TweenSettings s = shake(-1);
    Tween::rotateAround(a, {0, 1, 0}, 1, 0.2f, s);
    Tween::rotateAround(b, {0, 1, 0}, 1, 0.2f, s);
    TweenSettings real = s;
    real.unscaledTime = true;
    TweenId cId = Tween::rotateAround(c, {0, 1, 0}, 1, 0.2f, real);
    a.setActive(false);
    e.destroy(b);
    // Stops scaled time, so in the next frame only the tween on c, which counts real time, can
    // advance.
    Time::setTimeScale(0);
    e.runFrame(0.05f);
    EXPECT_EQ(Tween::countOn(a), 0);
    EXPECT_EQ(Tween::countOn(c), 1);
    EXPECT_NEAR(angleAbout(c.transform().localRotation(), {0, 1, 0}), 1, 1e-3f);  // real time runs on
    // Switching the object and the clock on again gives a surviving tween the chance to show
    // itself: it would turn the object by 1 degree in the next frame.
    a.setActive(true);
    Time::setTimeScale(1);
    e.runFrame(0.05f);
    EXPECT_NEAR(angleAbout(a.transform().localRotation(), {0, 1, 0}), 0, 1e-4f);  // killed, not resumed
    Tween::kill(cId);
    EXPECT_FALSE(Tween::isPlaying(cId));
}

TEST(Tween, ValuesDelayedCallsAndCompletion) {
    Engine e;
    auto& o = e.createObject("Bar");
    std::vector<float> seen;
    int done = 0, called = 0;
    TweenSettings s;
    s.ease = Ease::Linear;
    s.onComplete = [&] { ++done; };
    Tween::value(
        o, 0, 10, 0.1f, [&](float v) { seen.push_back(v); }, s);
    Tween::delayedCall(nullptr, 0.1f, [&] { ++called; });
    // Two frames fill the 0.1 s, giving 5 and then 10. The other two show that set, onComplete and
    // the delayed call do not run again.
    for (int i = 0; i < 4; ++i) e.runFrame(0.05f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0], 5, 1e-4f);
    EXPECT_NEAR(seen[1], 10, 1e-4f);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(called, 1);
    // Killing with completion jumps to the end.
    seen.clear();
    TweenId id = Tween::value(
        o, 0, 10, 1, [&](float v) { seen.push_back(v); }, s);
    e.runFrame(0.05f);
    // One frame has brought the value only to about 0.5. Completing applies progress 1, so the
    // value is exactly 10, and onComplete runs a second time in all.
    Tween::kill(id, true);
    EXPECT_EQ(seen.back(), 10);
    EXPECT_EQ(done, 2);
}

TEST(Tween, BadArgumentsStartNothing) {
    Engine e;
    RecordingLog log;
    auto& o = e.createObject("O");
    EXPECT_FALSE(Tween::rotateAround(o, {0, 0, 0}, 1, 0.2f));
    EXPECT_FALSE(Tween::rotateAround(o, {0, 1, 0}, NAN, 0.2f));
    EXPECT_FALSE(Tween::rotateAround(o, {0, 1, 0}, 1, INFINITY));
    EXPECT_TRUE(log.contains(LogLevel::Error, "rotateAround on O"));
    e.runFrame(0.05f);
    // Compared exactly, since a refused tween must leave the rotation untouched and not merely
    // close.
    EXPECT_EQ(o.transform().localRotation(), glm::quat(1, 0, 0, 0));
    // A zero duration lands at the end in the next frame.
    TweenSettings s;
    s.ease = Ease::Linear;
    Tween::rotateAround(o, {0, 1, 0}, 45, 0, s);
    e.runFrame(0.05f);
    EXPECT_NEAR(angleAbout(o.transform().localRotation(), {0, 1, 0}), 45, 1e-3f);
}

}  // namespace
