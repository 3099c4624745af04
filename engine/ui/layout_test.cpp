/*
 * Checks where UI rectangles land on the screen and how the canvas scaler sets pixels per canvas
 * unit. Tables of cases cover anchors, edge containment and scale factors; single tests cover
 * nesting, placing by screen point and resizing. Expected rectangles are in screen pixels from the
 * lower-left corner, with y upward, while positions and sizes go in as canvas units. Most checks
 * compare within a small tolerance, as the values pass through several float steps.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "engine/ui/ui_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

// pos is the pivot's offset from its anchor point, and size is added to the span between the
// anchors, so it may be negative for a stretched element.
struct RectCase {
    const char* name;
    glm::ivec2 screen;
    float canvasScale;
    glm::vec2 anchorMin, anchorMax, pivot, pos, size;
    Rect expected;
};
// GoogleTest finds this by overload and prints the case's name in a failure in place of its raw
// bytes.
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class ScreenRects : public ::testing::TestWithParam<RectCase> {};

TEST_P(ScreenRects, FollowAnchorsPivotAndSize) {
    const RectCase& c = GetParam();
    Engine e;
    Screen::setSize(c.screen.x, c.screen.y);
    Canvas& cv = canvas(e, "Canvas");
    auto& scaler = cv.object().addComponent<CanvasScaler>();
    scaler.scaleFactor = c.canvasScale;
    RectTransform& rt = element(e, cv.object(), "E", c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
    // No frame has to run first: screenRect works from the present field values on each call.
    Rect r = rt.screenRect();
    EXPECT_NEAR(r.x, c.expected.x, 1e-3f) << c.name;
    EXPECT_NEAR(r.y, c.expected.y, 1e-3f) << c.name;
    EXPECT_NEAR(r.width, c.expected.width, 1e-3f) << c.name;
    EXPECT_NEAR(r.height, c.expected.height, 1e-3f) << c.name;
}

// Stretched and inset: the anchors span 1000 x 500, the size adds -20 and -40 to give 980 x 460,
// and centring on (500, 250) puts the lower-left corner at (10, 20). Last case: the anchor point
// (1280, 720) plus (-60, -45) is the centre (1220, 675); less half the size, that gives (1170,
// 650), so 10 pixels stay free on the right and 20 above. At canvas scale 2 the stretched canvas
// is 500 x 250 units, which is again the full screen.
INSTANTIATE_TEST_SUITE_P(
    Ui, ScreenRects,
    ::testing::Values(
        RectCase{"centred", {1000, 500}, 1, kHalf, kHalf, kHalf, kZero, {100, 100}, {450, 200, 100, 100}},
        RectCase{
            "lower left, offset", {1000, 500}, 1, kZero, kZero, kZero, {10, 20}, {50, 40}, {10, 20, 50, 40}},
        RectCase{"upper right, pivot at its corner",
                 {1000, 500},
                 1,
                 kOne,
                 kOne,
                 kOne,
                 {-10, -20},
                 {100, 50},
                 {890, 430, 100, 50}},
        RectCase{"stretched both ways, inset",
                 {1000, 500},
                 1,
                 kZero,
                 kOne,
                 kHalf,
                 kZero,
                 {-20, -40},
                 {10, 20, 980, 460}},
        RectCase{"stretched across, pivot at the bottom",
                 {1000, 500},
                 1,
                 {0, 0.5f},
                 {1, 0.5f},
                 {0.5f, 0},
                 {0, 10},
                 {0, 60},
                 {0, 260, 1000, 60}},
        RectCase{"canvas scale 2 doubles positions and sizes",
                 {1000, 500},
                 2,
                 kZero,
                 kZero,
                 kZero,
                 {10, 10},
                 {50, 50},
                 {20, 20, 100, 100}},
        RectCase{"canvas scale 2, stretched: fills the screen",
                 {1000, 500},
                 2,
                 kZero,
                 kOne,
                 kHalf,
                 kZero,
                 kZero,
                 {0, 0, 1000, 500}},
        RectCase{"a rectangle placed at the top-right corner with offsets 10 and 20",
                 {1280, 720},
                 1,
                 kOne,
                 kOne,
                 kHalf,
                 {-60, -45},
                 {100, 50},
                 {1170, 650, 100, 50}}));

TEST(Ui, NestedRectanglesAndScale) {
    Engine e;
    Screen::setSize(1000, 500);
    Canvas& cv = canvas(e, "Canvas");
    RectTransform& parent = element(e, cv.object(), "P", kZero, kZero, kZero, {100, 100}, {200, 100});
    RectTransform& child = element(e, parent.object(), "C", kOne, kOne, kOne, kZero, {20, 10});
    // The child's upper-right corner sits on the parent's, at (300, 200); less 20 x 10 that is
    // (280, 190).
    EXPECT_EQ(child.screenRect(), (Rect{280, 190, 20, 10}));
    EXPECT_EQ(child.canvas(), &cv);
    // The parent's scale about its pivot (its lower-left corner) carries the child along.
    parent.transform().setLocalScale({2, 2, 1});
    EXPECT_EQ(parent.screenRect(), (Rect{100, 100, 400, 200}));
    // The parent's upper-right corner is now at (100 + 2 * 200, 100 + 2 * 100) = (500, 300), and
    // the child measures 40 x 20 pixels.
    EXPECT_EQ(child.screenRect(), (Rect{460, 280, 40, 20}));
    EXPECT_EQ(child.parentPixelScale(), glm::vec2(2, 2));
}

// A health bar follows a projected point: the canvas scaler's factor, a scaled parent and the
// element's own scale must not put its pivot anywhere but at the point.
TEST(Ui, ScreenPositionPutsThePivotAtAScreenPointThroughTheScaler) {
    Engine e;
    Screen::setSize(1280, 720);
    Canvas& cv = canvas(e, "Canvas");
    auto& scaler = cv.object().addComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    // 1280 / 640 and 720 / 360 are both 2, so the factor is 2 whatever the match setting.
    scaler.referenceResolution = {640, 360};
    RectTransform& parent = element(e, cv.object(), "Panel", kZero, kOne, kHalf, {30, -20}, kZero);
    parent.transform().setLocalScale({1.5f, 1.5f, 1});
    RectTransform& bar = element(e, parent.object(), "Bar", kHalf, kHalf, {0.5f, 0}, {12, 7}, {80, 10});
    // The bar's own scale shrinks it about its pivot and must not enter the conversion from pixels
    // to anchoredPosition.
    bar.transform().setLocalScale({0.5f, 0.5f, 1});
    // A point inside, one at the far corner and one off the screen. Each move starts from where
    // the last one ended, so the result may not depend on the starting place.
    for (glm::vec2 p : {glm::vec2(100, 50), glm::vec2(1279, 719), glm::vec2(-40, 800)}) {
        bar.setScreenPosition(p);
        EXPECT_NEAR(bar.screenPosition().x, p.x, 1e-3f);
        EXPECT_NEAR(bar.screenPosition().y, p.y, 1e-3f);
        EXPECT_NEAR(bar.screenRect().y, p.y, 1e-3f);  // the pivot is the bottom edge
    }
    // Rising by pixels: a move of 50 pixels is 50 / (2 * 1.5) canvas units of the panel.
    const float before = bar.anchoredPosition.y;
    bar.setScreenPosition(bar.screenPosition() + glm::vec2(0, 50));
    EXPECT_NEAR(bar.anchoredPosition.y - before, 50.0f / 3.0f, 1e-3f);
}

TEST(Ui, SizeWithCurrentAnchorsKeepsAnchorsAndPosition) {
    Engine e;
    Screen::setSize(1000, 500);
    Canvas& cv = canvas(e, "Canvas");
    // The anchors span 0.8 of 1000, which is 800 units, so a width of 600 needs a sizeDelta of 600
    // - 800 = -200.
    RectTransform& rt = element(e, cv.object(), "P", {0.1f, 0}, {0.9f, 1}, kHalf, {5, 0}, {0, 0});
    rt.setSizeWithCurrentAnchors(0, 600);
    EXPECT_FLOAT_EQ(rt.size().x, 600);
    EXPECT_FLOAT_EQ(rt.sizeDelta.x, -200);
    EXPECT_EQ(rt.anchorMin, glm::vec2(0.1f, 0));
    EXPECT_EQ(rt.anchoredPosition, glm::vec2(5, 0));
}

struct PointCase {
    glm::vec2 point;
    bool inside;
};
void PrintTo(const PointCase& c, std::ostream* os) { *os << c.point.x << ", " << c.point.y; }

class Containment : public ::testing::TestWithParam<PointCase> {};

// The rectangle is half open, so a point on the border shared by two touching elements belongs to
// one of them, not both.
TEST_P(Containment, LowerEdgesInUpperEdgesOut) {
    Engine e;
    Screen::setSize(1000, 500);
    Canvas& cv = canvas(e, "Canvas");
    RectTransform& rt =
        element(e, cv.object(), "E", kZero, kZero, kZero, {10, 20}, {50, 40});  // 10..60 x 20..60
    EXPECT_EQ(rt.containsScreenPoint(GetParam().point), GetParam().inside)
        << GetParam().point.x << ", " << GetParam().point.y;
}

// Each upper edge is tried at 60, which is out, and at 59.9, which is in; the lower-left corner
// (10, 20) itself is in.
INSTANTIATE_TEST_SUITE_P(Ui, Containment,
                         ::testing::Values(PointCase{{10, 20}, true}, PointCase{{35, 40}, true},
                                           PointCase{{59.9f, 59.9f}, true}, PointCase{{60, 40}, false},
                                           PointCase{{35, 60}, false}, PointCase{{9.9f, 40}, false},
                                           PointCase{{35, 19.9f}, false}));

// match runs from 0 for width to 1 for height. constant goes into scaleFactor, the value the
// constant pixel size case expects back.
struct ScaleCase {
    const char* name;
    glm::vec2 screen;
    CanvasScaleMode mode;
    glm::vec2 reference;
    float match;
    float constant;
    float expected;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class ScaleFactors : public ::testing::TestWithParam<ScaleCase> {};

// The expected factor is (width / reference width)^(1 - match) * (height / reference
// height)^match, so halfway gives the geometric mean of the two ratios.
TEST_P(ScaleFactors, BlendWidthAndHeightInLogSpace) {
    const ScaleCase& c = GetParam();
    Engine e;
    Screen::setSize(static_cast<int>(c.screen.x), static_cast<int>(c.screen.y));
    Canvas& cv = canvas(e, "Canvas");
    auto& s = cv.object().addComponent<CanvasScaler>();
    s.uiScaleMode = c.mode;
    s.referenceResolution = c.reference;
    s.matchWidthOrHeight = c.match;
    s.scaleFactor = c.constant;
    EXPECT_NEAR(cv.scaleFactor(), c.expected, 1e-4f) << c.name;
    // The root canvas's rectangle, in canvas units, is the screen divided by the factor.
    auto& rt = *cv.object().getComponent<RectTransform>();
    // The tolerance is wider here because the sizes run to hundreds or thousands of units.
    EXPECT_NEAR(rt.size().x, c.screen.x / c.expected, 1e-2f) << c.name;
}

constexpr auto kRef = CanvasScaleMode::ScaleWithScreenSize;
constexpr auto kConst = CanvasScaleMode::ConstantPixelSize;

// Square, halfway: 1000 / 800 = 1.25 and 1000 / 600 = 1.6667, and the root of their product is
// 1.4434; an arithmetic mean would give 1.4583. On 1920 x 1080 both ratios are 1.875, so the match
// cannot matter. A match of 3 acts as 1 and gives the height ratio 1.6667. Portrait on a landscape
// reference gives 720 / 1280 = 0.5625 by width and 1280 / 720 = 1.7778 by height.
INSTANTIATE_TEST_SUITE_P(
    Ui, ScaleFactors,
    ::testing::Values(
        ScaleCase{"landscape at its reference, match height", {1280, 720}, kRef, {1280, 720}, 1, 1, 1},
        ScaleCase{"landscape twice the reference", {2560, 1440}, kRef, {1280, 720}, 1, 1, 2},
        ScaleCase{
            "landscape wider than the reference, match height", {1600, 720}, kRef, {1280, 720}, 1, 1, 1},
        ScaleCase{
            "landscape wider than the reference, match width", {1600, 720}, kRef, {1280, 720}, 0, 1, 1.25f},
        ScaleCase{"landscape 1024 x 576 reference on 1920 x 1080, halfway",
                  {1920, 1080},
                  kRef,
                  {1024, 576},
                  0.5f,
                  1,
                  1.875f},
        ScaleCase{"portrait, match width", {720, 1280}, kRef, {720, 1280}, 0, 1, 1},
        ScaleCase{
            "portrait on a landscape reference, match width", {720, 1280}, kRef, {1280, 720}, 0, 1, 0.5625f},
        ScaleCase{"portrait on a landscape reference, match height",
                  {720, 1280},
                  kRef,
                  {1280, 720},
                  1,
                  1,
                  1.777778f},
        ScaleCase{"square, halfway: the geometric mean", {1000, 1000}, kRef, {800, 600}, 0.5f, 1, 1.443376f},
        ScaleCase{"square, match width", {1000, 1000}, kRef, {576, 1024}, 0, 1, 1.736111f},
        ScaleCase{"match outside 0..1 is clamped", {1000, 1000}, kRef, {800, 600}, 3, 1, 1.666667f},
        ScaleCase{"a zero reference falls back to 1", {1000, 1000}, kRef, {0, 600}, 0.5f, 1, 1},
        ScaleCase{"constant pixel size", {1000, 1000}, kConst, {800, 600}, 0, 1.5f, 1.5f}));

}  // namespace
