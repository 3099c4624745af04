/*
 * Checks how readRenderSettings derives sky and fog colours from a camera background, and how it
 * treats a scene object that mixes good and bad values.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/backends/gl/render_settings.h"

using namespace rd;
using namespace rd::gl;

namespace {

TEST(RenderSettings, TheSkyFollowsTheCameraBackgroundUnlessTheSceneSaysOtherwise) {
    const glm::vec3 night{0.02f, 0.02f, 0.05f}, day{0.19f, 0.3f, 0.47f};
    // The nullptr becomes a JSON null, so everything comes from the defaults and the background.
    RenderSettings n = readRenderSettings(nullptr, night);
    RenderSettings d = readRenderSettings(nullptr, day);
    EXPECT_EQ(d.skyZenith, day);
    EXPECT_GT(d.skyHorizon.b, day.b) << "a lighter haze at the horizon";
    EXPECT_LT(n.skyHorizon.b, 0.2f) << "a night sky stays dark";
    EXPECT_EQ(d.fogColor, d.skyHorizon) << "distant things fade into the haze";

    std::vector<std::string> problems;
    RenderSettings s =
        readRenderSettings(json::parse(R"({"fogDensity": 0, "fogColor": [1, 0, 0], "shadows": false,
        "shadowDistance": -3, "ambientSky": [1, 2], "sun": 1})"),
                           day, &problems);
    // Zero is a valid density that turns fog off, so it adds no problem.
    EXPECT_FLOAT_EQ(s.fogDensity, 0);
    EXPECT_EQ(s.fogColor, glm::vec3(1, 0, 0));
    EXPECT_FALSE(s.shadows);
    EXPECT_FLOAT_EQ(s.shadowDistance, 60) << "a bad value keeps the default";
    // Two components instead of three reject the whole colour; the 1 and 2 are not partly applied.
    EXPECT_EQ(s.ambientSky, RenderSettings{}.ambientSky);
    EXPECT_EQ(problems.size(), 3u) << "shadowDistance, ambientSky, sun";
}

}  // namespace
