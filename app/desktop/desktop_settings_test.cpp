/*
 * Tests the settings code in two ways: on JSON held in memory, and on real files in a scratch
 * folder. The in-memory tests send changed settings out and back, then feed a mix of good and bad
 * entries to see that each is judged alone. The file test walks the loader through a missing, a
 * broken and a freshly saved file in turn. The last test compares the quality presets with one
 * another rather than with fixed numbers, so they can be retuned while their order holds.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/desktop/desktop_settings.h"
#include "tests/support/temp_dir.h"

using namespace app;
using rd::json;

namespace {

// Gives a path with no file at it. The folder is static, so calls within one process share it, and
// removing a leftover keeps a repeated test from reading its own earlier output.
std::filesystem::path settingsScratch(const char* name) {
    // One private folder for this run of the binary (several worktrees may run the tests at once).
    static const rd::test::TempDir dir;
    auto f = dir.path / name;
    std::filesystem::remove(f);
    return f;
}

TEST(DesktopSettings, WrittenSettingsReadBackTheSame) {
    DesktopSettings s;
    s.windowWidth = 1600;
    s.windowHeight = 900;
    s.fullscreen = true;
    s.vsync = false;
    s.lookMultiplier = 2.5f;
    s.showTouchControlsWithKeyboard = false;
    s.touchControls = {"Canvas/A"};
    // 0 means no shadows and must not come back as -1, which would hand the choice to the preset.
    s.shadowMapSize = 0;
    s.quality = "low";
    s.bindings.buttons["Fire"] = {"Left Ctrl"};
    s.bindings.forward = {"I"};
    s.bindings.actions["Pause"] = {"Pause"};
    std::vector<std::string> problems;
    DesktopSettings r = readDesktopSettings(desktopSettingsToJson(s), &problems);
    // The writer must produce nothing that the reader refuses.
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(r.windowWidth, 1600);
    EXPECT_EQ(r.windowHeight, 900);
    EXPECT_TRUE(r.fullscreen);
    EXPECT_FALSE(r.vsync);
    EXPECT_FLOAT_EQ(r.lookMultiplier, 2.5f);
    EXPECT_FLOAT_EQ(r.bindings.lookMultiplier, 2.5f) << "the devices get the multiplier";
    EXPECT_FALSE(r.showTouchControlsWithKeyboard);
    EXPECT_EQ(r.touchControls, std::vector<std::string>{"Canvas/A"});
    EXPECT_EQ(r.shadowMapSize, 0);
    EXPECT_EQ(r.quality, "low");
    EXPECT_EQ(r.bindings.buttons["Fire"], std::vector<std::string>{"Left Ctrl"});
    // Reload was not touched above, so replacing the keys of Fire must leave the other buttons
    // bound.
    EXPECT_EQ(r.bindings.buttons["Reload"], std::vector<std::string>{"R"});
    EXPECT_EQ(r.bindings.forward, std::vector<std::string>{"I"});
    EXPECT_EQ(r.bindings.actions["Pause"], std::vector<std::string>{"Pause"});
}

// Of the ten entries below, the window height and Jump are good; the other eight must each leave a
// reason.
TEST(DesktopSettings, BadValuesKeepTheirDefaultsAndSayWhy) {
    std::vector<std::string> problems;
    DesktopSettings s = readDesktopSettings(json::parse(R"({
        "window": {"width": 100, "height": 800, "vsync": "yes", "title": "x"},
        "lookMultiplier": -1,
        "shadowMapSize": 1.5,
        "quality": "ultra",
        "keys": {"Jump": ["J"], "MoveForward": "W"},
        "volume": 1
    })"),
                                            &problems);
    EXPECT_EQ(s.windowWidth, 1280);
    EXPECT_EQ(s.windowHeight, 800) << "the good values still apply";
    EXPECT_TRUE(s.vsync);
    EXPECT_FLOAT_EQ(s.lookMultiplier, 1);
    EXPECT_EQ(s.shadowMapSize, -1) << "the quality preset's";
    EXPECT_EQ(s.bindings.buttons["Jump"], std::vector<std::string>{"J"});
    // A bare string is not a list of keys. Had it been taken, Up would be gone.
    EXPECT_EQ(s.bindings.forward, (std::vector<std::string>{"W", "Up"}));
    EXPECT_EQ(s.quality, "medium");
    ASSERT_EQ(problems.size(), 8u);
    for (const char* key : {"window.width", "window.vsync", "window.title", "lookMultiplier", "shadowMapSize",
                            "quality", "keys.MoveForward", "volume"}) {
        bool named = false;
        // rfind from position 0 tests for a prefix: each reason starts with the dotted path of its
        // entry.
        for (const auto& p : problems) named = named || p.rfind(key, 0) == 0;
        EXPECT_TRUE(named) << key;
    }
}

TEST(DesktopSettings, AFileThatDoesNotParseIsKeptAside) {
    auto missing = settingsScratch("missing.json");
    LoadedDesktopSettings m = loadDesktopSettings(missing);
    EXPECT_TRUE(m.writable);
    EXPECT_TRUE(m.problems.empty());

    auto broken = settingsScratch("broken.json");
    for (auto& e : std::filesystem::directory_iterator(broken.parent_path()))  // an earlier run's
        if (e.path().filename().string().rfind("broken.json.broken-", 0) == 0)
            std::filesystem::remove(e.path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(broken) << "{\"window\": {";
    LoadedDesktopSettings b = loadDesktopSettings(broken);
    // The player's half-edited file is kept aside, never overwritten; a new file may be written.
    EXPECT_TRUE(b.writable);
    // An assert, because the next line reads the first element.
    ASSERT_EQ(b.problems.size(), 1u);
    EXPECT_NE(b.problems[0].find("kept as"), std::string::npos) << b.problems[0];
    EXPECT_FALSE(std::filesystem::exists(broken));
    int kept = 0;
    for (auto& e : std::filesystem::directory_iterator(broken.parent_path()))
        if (e.path().filename().string().rfind("broken.json.broken-", 0) == 0) {
            std::ifstream in(e.path());
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "{\"window\": {");
            ++kept;
        }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(b.settings.windowWidth, 1280);

    // The sub folder does not exist yet, so saving has to create it.
    auto good = settingsScratch("sub/config.json");
    DesktopSettings s;
    s.windowWidth = 1024;
    std::string error;
    ASSERT_TRUE(saveDesktopSettings(good, s, &error)) << error;
    LoadedDesktopSettings g = loadDesktopSettings(good);
    EXPECT_TRUE(g.writable);
    EXPECT_EQ(g.settings.windowWidth, 1024);
}

}  // namespace

TEST(DesktopSettings, QualityPresetsStepDownFromHighToLow) {
    const QualityPreset low = qualityPreset("low"), medium = qualityPreset("medium"),
                        high = qualityPreset("high");
    EXPECT_LT(low.shadowMapSize, medium.shadowMapSize);
    EXPECT_LT(medium.shadowMapSize, high.shadowMapSize);
    // Equality is allowed here because medium and high may use the same number of samples.
    EXPECT_LE(low.msaaSamples, medium.msaaSamples);
    EXPECT_LE(medium.msaaSamples, high.msaaSamples);
    EXPECT_LT(low.particleDensity, high.particleDensity);
    EXPECT_FALSE(low.postAntiAliasing);
    EXPECT_EQ(medium.renderScale, 1.0f) << "the default draws every pixel";
    EXPECT_TRUE(medium.postAntiAliasing) << "the default smooths edges without multisampling too";
    // The checks above make the three shadow sizes differ, so this match can mean only medium.
    EXPECT_EQ(qualityPreset("unknown").shadowMapSize, medium.shadowMapSize);
}
