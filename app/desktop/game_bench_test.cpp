// The bench command's pieces: the preset choice from given timings and the table it prints.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/desktop/game_bench.h"

using namespace app;

namespace {

// The median is 0.8 of the given 95th percentile, so timing("medium", 14) has a median of 11.2 ms.
// With the default limits the tail decides for such rows: it reaches 20 ms while the median is
// still at 16. A row that fails by its median alone has to be built by hand.
PresetTiming timing(const char* name, double p95, bool measured = true) {
    return PresetTiming{name, measured, p95 * 0.8, p95, measured ? "" : "no window"};
}

TEST(BenchPresetChoice, TheHighestPresetWhoseMedianAnd95thPercentileHold60FpsWins) {
    // The lists run from the lowest preset to the highest and are judged with the default limits.
    // In the first, "high" has a median of 16.8 ms and a tail of 21, over both 16.67 and 20, so
    // "medium" is left.
    struct Case {
        std::vector<PresetTiming> timings;
        std::optional<std::string> chosen;
    } cases[] = {
        {{timing("low", 9), timing("medium", 14), timing("high", 21)}, "medium"},
        {{timing("low", 9), timing("medium", 14), timing("high", 16.6)}, "high"},
        {{timing("low", 21), timing("medium", 25), timing("high", 30)}, std::nullopt},
        // Slow frames within the slack (median 14.4 ms, 95th percentile 18 ms) still hold it.
        {{timing("low", 9), timing("medium", 18)}, "medium"},
        // A median over 16.7 ms does not, however tight the tail.
        {{timing("low", 9), PresetTiming{"medium", true, 17, 17.5, ""}}, "low"},
        // A slow middle preset does not hide a faster high one (the list is not assumed monotonic).
        {{timing("low", 9), timing("medium", 25), timing("high", 16)}, "high"},
        // Unmeasured presets are never chosen.
        {{timing("low", 9), timing("medium", 1, false)}, "low"},
        {{}, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(choosePreset(cases[i].timings), cases[i].chosen) << i;
    // Both limits are raised: "high" has a median of 25.6 ms within 33.4 and a tail of 32 within
    // 40. "low" holds too, and the higher one wins.
    EXPECT_EQ(choosePreset({timing("low", 30), timing("high", 32)}, 33.4, 40), "high") << "a 30 fps target";
}

TEST(BenchTable, ShowsEveryPhaseTheRatioThePresetsAndTheChoice) {
    BenchReport r;
    r.headless.enemiesWanted = 30;
    r.headless.enemiesInPlay = 27.5;
    r.headless.frames = 3600;
    // 60 s of game time in 0.25 s of wall time is the "240x" looked for below.
    r.headless.gameSeconds = 60;
    r.headless.wallSeconds = 0.25;
    r.headless.phases = {{"physics", 0.4, 0.6}, {"navigation", 0.2, 0.3}, {"whole frame", 1.25, 1.875}};
    r.presets = {timing("low", 9), timing("medium", 14), timing("high", 21), timing("ultra", 0, false)};
    // Gives "medium": the 21 ms tail of "high" is over 20, and "ultra" was not measured, so its 0
    // ms does not count.
    r.chosen = choosePreset(r.presets);
    r.applied = "--apply: stored \"medium\" in /tmp/x.json";
    const std::string t = formatBenchTable(r);
    for (const char* want :
         {"30 enemies wanted (27.5 in play", "physics", "0.400", "0.600", "navigation", "whole frame",
          "1.250", "1.875", "240x", "3600 frames", "medium", "14.00", "<- holds 60 fps", "ultra", "no window",
          "chosen preset: medium", "--apply: stored"})
        EXPECT_NE(t.find(want), std::string::npos) << "missing \"" << want << "\" in\n" << t;
    // The first and the last occurrence coincide only if there is no second one; the loop above
    // has already shown that there is one.
    EXPECT_EQ(t.find("<- holds 60 fps"), t.rfind("<- holds 60 fps")) << "only the chosen row is marked";

    // A lone preset at 30 ms (median 24) leaves the choice empty, which the table has to put into
    // words.
    r.presets = {timing("low", 30)};
    r.chosen = choosePreset(r.presets);
    r.applied.clear();
    EXPECT_NE(formatBenchTable(r).find("none holds 60 fps"), std::string::npos);
}

TEST(BenchPresets, RunFromTheLowestToTheHighestAndApplyByName) {
    const auto& names = qualityPresetNames();
    // Asserted, because front() and back() need an element and the comparison below needs two
    // different presets.
    ASSERT_GE(names.size(), 2u);
    EXPECT_LT(qualityPreset(names.front()).shadowMapSize, qualityPreset(names.back()).shadowMapSize);
    DesktopSettings s;
    s.shadowMapSize = 4096;  // a hand-set size would hide the preset's
    useQualityPreset(s, names.back());
    EXPECT_EQ(s.quality, names.back());
    EXPECT_EQ(s.shadowMapSize, -1);
}

TEST(BenchScene, ThePoolHoldsTheEnemiesWantedAndNothingElseChanges) {
    const rd::json scene = rd::json::parse(R"({"settings": {"a": 1}, "objects": [
        {"name": "Player", "components": [{"type": "Transform"}]},
        {"name": "Pools", "children": [{"name": "ObjectPooler", "components": [{"type": "ObjectPooler",
          "itemsToPool": [
            {"amountToPool": 40, "objectToPool": "templates/Bullet.json", "shouldExpand": true},
            {"amountToPool": 1, "objectToPool": "templates/Zombie.json", "shouldExpand": false},
            {"amountToPool": 2, "objectToPool": "templates/Terrorist.json", "shouldExpand": false}]}]}]}]})");
    auto isEnemy = [](const std::string& t) { return t.find("Bullet") == std::string::npos; };
    auto items = [](const rd::json& s) {
        return s["objects"][1]["children"][0]["components"][0]["itemsToPool"];
    };
    auto count = [&](const rd::json& s, const char* templ) {
        int n = 0;
        // The amounts are summed over a template's entries, since a larger pool may repeat an
        // entry instead of raising its amount.
        for (const auto& i : items(s))
            if (i["objectToPool"] == templ) n += i["amountToPool"].get<int>();
        return n;
    };
    const rd::json bench = benchScene(scene, 30, isEnemy);
    // The pool's own round is 1 zombie and 2 terrorists, so 30 enemies take ten rounds: 10 zombies
    // and 20 terrorists.
    EXPECT_EQ(count(bench, "templates/Zombie.json") + count(bench, "templates/Terrorist.json"), 30);
    EXPECT_EQ(count(bench, "templates/Zombie.json"), 10) << "the pool's own mix, repeated";
    EXPECT_EQ(count(bench, "templates/Bullet.json"), 40);
    EXPECT_EQ(bench["settings"], scene["settings"]);
    EXPECT_EQ(bench["objects"][0], scene["objects"][0]);
    EXPECT_EQ(benchScene(scene, 2, isEnemy), scene) << "a pool large enough stays as it is";
}

}  // namespace
