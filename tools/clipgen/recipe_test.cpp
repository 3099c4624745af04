/*
 * Checks clipFromRecipe on small inline recipes by reading back the keys it produced. The first
 * two tests compare keys with values worked out from the shape formulas; the last runs a table of
 * faulty recipes and looks for the offending place in each error.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/reflect.h"
#include "tools/clipgen/recipe.h"

using namespace rd;
using nlohmann::json;

namespace {

TEST(ClipRecipe, KickPeaksAtItsAttackAndSettlesBack) {
    auto c = clipgen::clipFromRecipe(json::parse(R"({"length": 0.5, "keys": 5, "curves": [
        {"bone": "Model", "channel": "position", "shape": "kick", "base": [0, 1, 0], "peak": [0, 0, -0.1], "attack": 0.05}]})"),
                                     "recoil");
    EXPECT_EQ(c->name, "recoil");
    const auto& k = c->curves.at(0).position;
    ASSERT_EQ(k.times.size(), 6u);  // 5 even keys and the attack
    // The grid is 0, 0.125, 0.25, 0.375, 0.5, so the attack sorts in at index 1.
    EXPECT_FLOAT_EQ(k.times[1], 0.05f);
    EXPECT_EQ(k.values.front(), glm::vec3(0, 1, 0));
    EXPECT_NEAR(k.values[1].z, -0.1f, 1e-6f);
    EXPECT_NEAR(glm::length(k.values.back() - glm::vec3(0, 1, 0)), 0, 1e-6f);
}

TEST(ClipRecipe, WaveLoopsAndEaseArrives) {
    auto c = clipgen::clipFromRecipe(json::parse(R"({"length": 1, "wrapMode": "Loop", "curves": [
        {"bone": "", "channel": "rotation", "shape": "wave", "amplitude": [10, 0, 0]},
        {"bone": "", "channel": "position", "shape": "ease", "from": [0, -1, 0], "to": [0, 0, 0], "end": 0.5}]})"),
                                     "r");
    ASSERT_EQ(c->curves.size(), 1u);  // both channels on the one bone
    const auto& rot = c->curves[0].rotation;
    // One full cycle brings the rotation back to its start; equal unit quaternions have a dot
    // product of 1.
    EXPECT_NEAR(glm::dot(rot.values.front(), rot.values.back()), 1, 1e-6f);
    // The default 17 keys give index 17 / 4 = 4, which is t = 0.25, where the sine is 1 and X
    // equals the amplitude.
    EXPECT_NEAR(quatToEuler(rot.values[rot.values.size() / 4]).x, 10, 1e-3f);
    const auto& pos = c->curves[0].position;
    // The ease ends at 0.5, so the last key, at t = 1, shows that the target is held.
    EXPECT_EQ(pos.values.back(), glm::vec3(0));
    EXPECT_EQ(c->wrapMode, WrapMode::Loop);
}

TEST(ClipRecipe, BadRecipesNameThePlace) {
    // Each pair is a recipe and a fragment its error must contain. The first has empty curves too,
    // but the length is checked before them.
    std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"curves": []})", "/length"},
        {R"({"length": 1, "curves": [{"bone": "", "channel": "pos", "shape": "wave"}]})",
         "/curves/0/channel"},
        {R"({"length": 1, "curves": [{"bone": "", "channel": "scale", "shape": "spin"}]})", "unknown shape"},
        {R"({"length": 1, "curves": [{"bone": "", "channel": "scale", "shape": "kick", "attack": 2}]})",
         "attack"},
        {R"({"length": 1, "curves": [{"bone": "", "channel": "scale", "shape": "wave", "amplitud": [1,1,1]}]})",
         "/curves/0/amplitud: unknown member"},
    };
    for (auto& [doc, fragment] : cases) {
        try {
            clipgen::clipFromRecipe(json::parse(doc), "x");
            // Reached only when nothing was thrown; an exception of another type escapes the catch
            // and fails the test as well.
            ADD_FAILURE() << "accepted " << doc;
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
        }
    }
}

}  // namespace
