/*
 * Tests single widgets in small scenes of their own: scroll views, the video player's clock, the
 * fill amount of images, and sprites read from scene data. The scroll and video tests set
 * positions, timings or touches, run frames where time or input matters, and compare the results
 * with values worked out by hand. The sprite tests load one field directly, with a texture placed
 * in the asset cache beforehand.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/timing.h"
#include "engine/ui/ui_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

// The tolerance of 0.001 absorbs rounding in the layout arithmetic.
void expectNear(glm::vec2 got, glm::vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
}

TEST(ScrollView, NormalizedPositionMovesTheContentAndDragsAreClamped) {
    Engine e;
    Screen::setSize(1000, 500);
    Canvas& cv = canvas(e, "Canvas");
    // A 200 x 100 viewport (400..600 x 200..300) over 400 x 300 of content hung from its top left.
    RectTransform& view = element(e, cv.object(), "_Scroll", kHalf, kHalf, kHalf, kZero, {200, 100});
    // Anchors and pivot are at the top left, so an anchored position of (0, 0) lines up the top
    // left corners. The content is 200 units larger than the view in both directions, which is the
    // whole scroll range.
    RectTransform& content = element(e, view.object(), "Content", {0, 1}, {0, 1}, {0, 1}, kZero, {400, 300});
    auto& scroll = view.object().addComponent<ScrollRect>();
    scroll.content = Ref<RectTransform>(&content);
    expectNear(scroll.normalizedPosition(), {0, 1});  // at the top left
    scroll.setNormalizedPosition({1, 0});
    // (1, 0) is the bottom right end: the content moves left by 400 - 200 = 200 and up by 300 -
    // 100 = 200.
    expectNear(content.anchoredPosition, {-200, 200});
    expectNear(scroll.normalizedPosition(), {1, 0});
    scroll.setNormalizedPosition({0, 1});
    expectNear(content.anchoredPosition, {0, 0});
    // Starts the drag from an anchored position of (-100, 200), half way across and at the bottom.
    scroll.setNormalizedPosition({0.5f, 0});

    // A finger drags the view 500 px right (more than the content allows) and 50 px down.
    frameWith(e, [] { InputDevices::setTouches({{0, TouchPhase::Began, {450, 250}}}); });
    frameWith(e, [] { InputDevices::setTouches({{0, TouchPhase::Moved, {950, 200}}}); });
    frameWith(e, [] { InputDevices::setTouches({{0, TouchPhase::Ended, {950, 200}}}); });
    // Across, -100 + 500 = 400 is past the limit and is held at 0. Down, 200 - 50 = 150 is within
    // range, and 1 - 150 / 200 gives 0.25.
    expectNear(scroll.normalizedPosition(), {0, 0.25f});
    expectNear(content.anchoredPosition, {0, 150});
}

// Content of 100 x 50 in a view of 200 x 100 leaves nothing to scroll. The offset of 5 makes a
// wrong move visible: applying (0, 1) as a top left position would set it to 0.
TEST(ScrollView, ContentSmallerThanTheViewStaysPut) {
    Engine e;
    Screen::setSize(1000, 500);
    Canvas& cv = canvas(e, "Canvas");
    RectTransform& view = element(e, cv.object(), "_Scroll", kHalf, kHalf, kHalf, kZero, {200, 100});
    RectTransform& content = element(e, view.object(), "Content", {0, 1}, {0, 1}, {0, 1}, {5, 0}, {100, 50});
    auto& scroll = view.object().addComponent<ScrollRect>();
    scroll.content = Ref<RectTransform>(&content);
    scroll.setNormalizedPosition({0, 1});
    expectNear(content.anchoredPosition, {5, 0});
    expectNear(scroll.normalizedPosition(), {0, 1});
}

TEST(Video, KeepsRealTimeAndStopsAtTheEnd) {
    Engine e;
    auto& o = e.createObject("Advideo");
    auto& v = o.addComponent<VideoPlayer>();
    v.length = 1;
    EXPECT_FALSE(v.isPlaying());  // does not start by itself
    v.play();
    Time::setTimeScale(0);  // a paused game does not freeze a video
    // Three frames of 0.25 s give 0.75 s, although the time scale is 0.
    for (int i = 0; i < 3; ++i) e.runFrame(0.25f);
    EXPECT_TRUE(v.isPlaying());
    EXPECT_NEAR(v.time(), 0.75, 1e-6);
    // The fourth frame reaches the length of 1, which stops the player and sets its time back to
    // 0.
    e.runFrame(0.25f);
    EXPECT_FALSE(v.isPlaying());
    EXPECT_EQ(v.time(), 0);
    v.isLooping = true;
    v.play();
    // The fourth frame wraps from 1 to 0 and the fifth brings the time to 0.25, still playing.
    for (int i = 0; i < 5; ++i) e.runFrame(0.25f);
    EXPECT_TRUE(v.isPlaying());
    EXPECT_NEAR(v.time(), 0.25, 1e-6);
    // Deactivating the object disables the player, which stops it.
    o.setActive(false);
    EXPECT_FALSE(v.isPlaying());
    v.play();  // an inactive player does not start
    EXPECT_FALSE(v.isPlaying());
}

// Values beyond either end are pulled back to it: 2.05 becomes 1 and -1 becomes 0.
TEST(Graphics, FillAmountIsClamped) {
    Engine e;
    auto& img = e.createObject("LodingImage").addComponent<Image>();
    img.setFillAmount(2.05f);
    EXPECT_EQ(img.fillAmount(), 1);
    img.setFillAmount(-1);
    EXPECT_EQ(img.fillAmount(), 0);
}

// The rect and pivot are compared only when the sprite is accepted, so the error cases leave them
// out.
struct SpriteCase {
    const char* name;
    const char* data;
    const char* error;  // nullptr: accepted
    Rect rect;
    glm::vec2 pivot;
};
void PrintTo(const SpriteCase& c, std::ostream* os) { *os << c.name; }

class Sprites : public ::testing::TestWithParam<SpriteCase> {};

// Runs one case of either sort: a case with an error text must throw a DataError containing it,
// and the others must load and match the expected rect and pivot.
TEST_P(Sprites, FromSceneData) {
    const SpriteCase& c = GetParam();
    Engine e;
    auto tex = std::make_shared<Texture>();
    tex->width = 64;
    tex->height = 32;
    // Four bytes for each pixel, 64 x 32 x 4 = 8192 in all.
    tex->rgba.assign(64 * 32 * 4, 255);
    // Put in the cache under its path, so the cases that name it need no image file on disk.
    e.assets().put<Texture>("ui/button.png", tex);
    auto& img = e.createObject("Icon").addComponent<Image>();
    std::vector<std::function<void()>> deferred;
    LoadContext ctx;
    // Collected but not run here: the checks below look at the sprite straight after load.
    ctx.defer = [&](std::function<void()> f, std::string) { deferred.push_back(std::move(f)); };
    ctx.resolveAsset = [&](std::string_view p, const std::type_info& t) { return e.assets().load(p, t); };
    const FieldInfo* f = img.classInfo().field("sprite");
    if (c.error) {
        try {
            f->load(static_cast<Component*>(&img), json::parse(c.data), ctx);
            FAIL() << c.name << ": accepted";
        } catch (const DataError& err) {
            EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos) << err.what();
        }
        return;
    }
    f->load(static_cast<Component*>(&img), json::parse(c.data), ctx);
    ASSERT_TRUE(img.sprite);
    // The same texture object as in the cache, not a second one with equal pixels.
    EXPECT_EQ(img.sprite.texture, tex);
    EXPECT_EQ(img.sprite.rect, c.rect);
    EXPECT_EQ(img.sprite.pivot, c.pivot);
    // The name is the texture's file name without its folder and ending.
    EXPECT_EQ(img.sprite.toString(), "button (Sprite)");
}

// A plain text stands for the whole texture with the pivot in the middle, while the object form
// can narrow the rect, given as x, y, width and height. In the misspelt key case the texture is
// valid, so only "pivto" can cause the refusal.
INSTANTIATE_TEST_SUITE_P(
    Ui, Sprites,
    ::testing::Values(
        SpriteCase{
            "a texture path: the whole texture", R"("ui/button.png")", nullptr, {0, 0, 64, 32}, {0.5f, 0.5f}},
        SpriteCase{"part of a texture with a pivot",
                   R"({"texture": "ui/button.png", "rect": [0, 0, 32, 16], "pivot": [0, 0]})",
                   nullptr,
                   {0, 0, 32, 16},
                   {0, 0}},
        SpriteCase{"a missing texture", R"("ui/none.png")", "texture \"ui/none.png\" not found"},
        SpriteCase{"a misspelt key", R"({"texture": "ui/button.png", "pivto": [0, 0]})",
                   "unknown sprite key"},
        SpriteCase{"a negative size", R"({"texture": "ui/button.png", "rect": [0, 0, -1, 16]})", "negative"},
        SpriteCase{"no texture", R"({"rect": [0, 0, 1, 1]})", "needs a \"texture\""},
        SpriteCase{"not a sprite", R"(12)", "expected a texture path"}));

}  // namespace
