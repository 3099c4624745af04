/*
 * Checks the decoder against a table of good and broken bytes, then the layout against real fonts
 * found on the machine. Expected sizes are mostly measured by a first layout in a wide rectangle,
 * so the tests do not depend on one font's metrics. The last test uses a tiny atlas of its own to
 * reach the full state.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/backends/gl/text_layout.h"

using namespace rd;
using namespace rd::gl;

namespace {

struct Utf8Case {
    const char* bytes;
    std::u32string want;
};

TEST(Utf8, DecodesAndReplacesWhatIsNotUtf8) {
    // The bytes are passed as a C string, so a case cannot contain a NUL. The FF literal is split
    // from its "a" because a hex escape would otherwise take that letter as another digit.
    const Utf8Case cases[] = {
        {"a1", U"a1"},
        {"分数 0", U"分数 0"},
        {"\xF0\x9F\x94\xAB", U"\U0001F52B"},
        {"\xFF"
         "a",
         U"\uFFFDa"},                             // a stray byte
        {"\xE5\xBC", U"\uFFFD\uFFFD"},            // cut short
        {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong "/"
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.want) << c.bytes;
}

class TextLayout : public ::testing::Test {
protected:
    void SetUp() override {
        auto fonts = defaultFontFiles();
        if (fonts.empty())
            GTEST_SKIP() << "no default font installed (fonts-wqy-microhei, fonts-dejavu-core)";
        for (auto& f : fonts) ASSERT_TRUE(atlas.addFallback(f));
    }
    /// Distinct baselines (rows) of the laid-out glyphs, from the top.
    static std::vector<float> rows(const TextBlock& b) {
        // Tops are rounded to multiples of 8 so that letters of slightly different height share a
        // row: 61 and 66 both become 64. The descending order puts the highest row first, as y
        // points up.
        std::set<float, std::greater<>> s;
        for (const auto& q : b.quads) s.insert(std::round(q.max.y / 8) * 8);
        return {s.begin(), s.end()};
    }
    GlyphAtlas atlas;
};

TEST_F(TextLayout, ChineseGlyphsComeFromTheAtlasBuiltLazily) {
    TextBlock a = layoutText(atlas, "游戏结束", 32, {0, 0, 400, 50}, TextAnchor::UpperLeft);
    ASSERT_EQ(a.quads.size(), 4u) << "every character has a glyph";
    // The second string has the same four characters in another order, so a changed count could
    // come only from building one of them again.
    const int built = atlas.glyphCount();
    layoutText(atlas, "结束游戏", 32, {0, 0, 400, 50}, TextAnchor::UpperLeft);
    EXPECT_EQ(atlas.glyphCount(), built) << "the same characters at the same size are not built again";
    layoutText(atlas, "结束游戏", 20, {0, 0, 400, 50}, TextAnchor::UpperLeft);
    EXPECT_EQ(atlas.glyphCount(), built + 4) << "another size is another glyph";
    int covered = 0;
    const AtlasPage& page = atlas.pages().at(0);
    for (auto v : page.pixels) covered += v > 128;
    // Shows that bitmaps were really written to the page, which the quad and glyph counts alone
    // would not.
    EXPECT_GT(covered, 200);
}

TEST_F(TextLayout, LinesWrapAtSpacesOrBetweenChineseCharacters) {
    const float wide =
        layoutText(atlas, "alpha beta", 20, {0, 0, 1000, 40}, TextAnchor::UpperLeft).bounds.width;
    // The measured width leaves room for the first two words but not the third. The 14 quads are 5
    // + 4 + 5 letters.
    TextBlock latin = layoutText(atlas, "alpha beta gamma", 20, {0, 0, wide + 2, 100}, TextAnchor::UpperLeft);
    EXPECT_EQ(latin.lines, 2);
    EXPECT_EQ(rows(latin).size(), 2u);
    EXPECT_EQ(latin.quads.size(), 14u) << "spaces draw nothing; no word is split";

    const float three = layoutText(atlas, "一二三", 20, {0, 0, 1000, 40}, TextAnchor::UpperLeft).bounds.width;
    // One pixel of slack keeps the third character on its line without making room for a fourth.
    TextBlock cjk = layoutText(atlas, "一二三四五六七", 20, {0, 0, three + 1, 200}, TextAnchor::UpperLeft);
    EXPECT_EQ(cjk.lines, 3) << "three per line: 3 + 3 + 1";

    TextBlock breaks = layoutText(atlas, "a\n\nb", 20, {0, 0, 1000, 200}, TextAnchor::UpperLeft);
    EXPECT_EQ(breaks.lines, 3) << "an empty line between";
}

TEST_F(TextLayout, AlignmentPlacesTheBlockInItsRectangle) {
    const Rect r{100, 100, 400, 200};
    TextBlock c = layoutText(atlas, "你的分数 : 120", 30, r, TextAnchor::MiddleCenter);
    // The block's start and its baseline are rounded to whole pixels, so the centre may miss (300,
    // 200) by a little.
    EXPECT_NEAR(c.bounds.center().x, r.center().x, 1.5f);
    EXPECT_NEAR(c.bounds.center().y, r.center().y, 1.5f);
    TextBlock ul = layoutText(atlas, "你的分数 : 120", 30, r, TextAnchor::UpperLeft);
    EXPECT_FLOAT_EQ(ul.bounds.x, r.x);
    EXPECT_NEAR(ul.bounds.yMax(), r.yMax(), 1.0f);
    TextBlock lr = layoutText(atlas, "30/90", 30, r, TextAnchor::LowerRight);
    EXPECT_NEAR(lr.bounds.xMax(), r.xMax(), 1.0f);
    EXPECT_NEAR(lr.bounds.y, r.y, 1.0f);
    for (const auto& q : c.quads) {
        EXPECT_GE(q.min.x, r.x);
        EXPECT_LE(q.max.x, r.xMax());
    }
}

TEST(GlyphAtlasLimits, AFullAtlasStartsOverAtTheNextFrame) {
    auto fonts = defaultFontFiles();
    if (fonts.empty()) GTEST_SKIP() << "no default font installed";
    GlyphAtlas small(128, 1);
    ASSERT_TRUE(small.addFallback(fonts[0]));
    TextBlock b =
        layoutText(small, "一二三四五六七八九十百千万", 60, {0, 0, 2000, 100}, TextAnchor::UpperLeft);
    // Thirteen characters at 60 pixels need more room than this atlas has. Those left out give no
    // quad, and the layout goes on.
    EXPECT_LT(b.quads.size(), 13u) << "what does not fit is left out this frame";
    // The reset waits for the frame's start, because quads already laid out refer to texels in the
    // old pages. The later call returns false, since two glyphs fit.
    EXPECT_TRUE(small.beginFrame());
    EXPECT_EQ(small.resets(), 1);
    EXPECT_TRUE(small.pages().empty());
    b = layoutText(small, "一二", 60, {0, 0, 2000, 100}, TextAnchor::UpperLeft);
    EXPECT_EQ(b.quads.size(), 2u);
    EXPECT_FALSE(small.beginFrame());
}

}  // namespace
