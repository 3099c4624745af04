/*
 * Checks the generator through its two public functions, using small pictures built from inline
 * JSON. The tests cover repeatability, detail and matching left and right edges, the transparent
 * borders of the sprites, the error texts, and the recipes stored in the source tree. They assert
 * statistics and single pixels instead of comparing with stored images, so retuning a pattern need
 * not break them.
 */
#include "tools/texgen/texture_recipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace rd;

namespace {

json recipe(const char* text) { return json::parse(text); }

/// Spread of the red channel: a flat picture has none.
int spread(const Texture& t) {
    // The bounds start crossed so that the first pixel sets both.
    int lo = 255, hi = 0;
    for (size_t i = 0; i < t.rgba.size(); i += 4) {
        lo = std::min<int>(lo, t.rgba[i]);
        hi = std::max<int>(hi, t.rgba[i]);
    }
    return hi - lo;
}

}  // namespace

TEST(TextureRecipe, TheSameRecipeAndSeedGiveTheSameBytesAndAnotherSeedOthers) {
    const char* text = R"({"pattern": "brick", "size": 64, "seed": 5, "color": [170, 95, 70]})";
    const auto a = texgen::encodePng(texgen::textureFromRecipe(recipe(text)));
    const auto b = texgen::encodePng(texgen::textureFromRecipe(recipe(text)));
    EXPECT_EQ(a, b);
    auto other = recipe(text);
    other["seed"] = 6;
    // Compares raw pixels, so the difference must come from the pattern and not from the encoding.
    EXPECT_NE(texgen::textureFromRecipe(other).rgba, texgen::textureFromRecipe(recipe(text)).rgba);
}

TEST(TextureRecipe, EveryPatternHasDetailAndTilesWithoutASeam) {
    for (const char* p : {"noise", "concrete", "plaster", "brick", "corrugated", "paintedMetal", "planks",
                          "crate", "sand", "asphalt", "camouflage", "skin", "cloth"}) {
        // With no seed, contrast or count given, the defaults are what is tested here.
        json j = {{"pattern", p}, {"size", 64}, {"color", {150, 140, 120}}};
        const Texture t = texgen::textureFromRecipe(j);
        ASSERT_EQ(t.rgba.size(), 64u * 64u * 4u) << p;
        EXPECT_GT(spread(t), 12) << p << " is flat";
        // Across the right edge the picture goes on as at its left edge: the mean step there is
        // like the mean step between neighbouring columns inside.
        auto red = [&](int x, int y) {
            return static_cast<int>(t.rgba[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4]);
        };
        double inside = 0, across = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 63; ++x) inside += std::abs(red(x + 1, y) - red(x, y));
            across += std::abs(red(0, y) - red(63, y));
        }
        inside /= 63 * 64;
        across /= 64;
        // The margin leaves room for a pattern's own edges, such as a joint at the border: a mean
        // inner step of 5 allows up to 23 across.
        EXPECT_LT(across, inside * 3 + 8) << p << " shows a seam";
    }
}

TEST(TextureRecipe, EffectSpritesFadeToClearEdges) {
    for (const char* p : {"soft", "smoke", "star"}) {
        const Texture t =
            texgen::textureFromRecipe({{"pattern", p}, {"size", 64}, {"color", {255, 255, 255}}});
        // Index 3 is the alpha of the top left pixel; the next check reads the alpha at column 32,
        // row 32, just beside the centre.
        EXPECT_EQ(t.rgba[3], 0) << p << ": the corner is not clear";
        EXPECT_GT(t.rgba[(32 * 64 + 32) * 4 + 3], 200) << p << ": the centre is not solid";
    }
}

TEST(TextureRecipe, BadRecipesAreRefusedWithTheKeyAndTheReason) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"color": [1, 2, 3]})", "/pattern: missing"},
        {R"({"pattern": "marble"})", "/pattern: expected one of"},
        {R"({"pattern": "brick", "size": 100})", "/size: expected a power of two"},
        {R"({"pattern": "brick", "color": [300, 0, 0]})", "/color/0: expected a number from 0 to 255"},
        {R"({"pattern": "brick", "colour": [1, 2, 3]})", "/colour: unknown key"},
        {R"({"pattern": "brick", "seed": -1})", "/seed: expected a whole number"},
        {R"({"pattern": "brick", "count": [0, 3]})", "/count: expected [columns, rows]"},
        {R"([1, 2])", "a texture recipe is an object"},
    };
    for (const auto& c : cases) {
        try {
            texgen::textureFromRecipe(recipe(c.text));
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const DataError& e) {
            // Searches for a part of the message, so the text around it may change freely.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(TextureRecipe, EveryShippedRecipeGenerates) {
    const std::filesystem::path dir = std::filesystem::path(REDOUBT_SOURCE_DIR) / "assets/textures/recipes";
    int n = 0;
    for (auto& f : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(f.path());
        EXPECT_NO_THROW(texgen::textureFromRecipe(json::parse(in))) << f.path();
        ++n;
    }
    // An empty folder would pass the loop without checking a thing.
    EXPECT_GT(n, 0);
}
