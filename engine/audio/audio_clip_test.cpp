/*
 * Checks audio clips along three paths: synthesised from JSON recipes, written as WAV and read
 * back, and loaded through the engine's asset cache. shotRecipe supplies the valid recipe that the
 * round trip, repeatability and cache tests start from, while a table of faulty recipes covers the
 * error messages. Files go into a temporary directory, except in the last test, which loads the
 * recipes of the project itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/audio/audio_system.h"
#include "tests/support/temp_dir.h"

using namespace rd;
namespace fs = std::filesystem;

namespace {

using rd::test::TempDir;

// The seed is fixed, so equal arguments describe the same noise. The sine layer asks for 0.1 s
// whatever the clip's length, so the 0.05 s case below also covers a layer longer than its clip.
json shotRecipe(double length, int rate) {
    return {{"rate", rate},
            {"length", length},
            {"seed", 3},
            {"layers",
             {{{"wave", "noise"}, {"decay", 0.05}, {"lowpass", 3000}},
              {{"wave", "sine"}, {"freq", 180}, {"freqEnd", 60}, {"length", 0.1}}}}};
}

struct WavCase {
    double length;
    int rate;
};

class WavRoundTrip : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavRoundTrip, GeneratedFileLoadsWithItsLength) {
    TempDir dir;
    auto made = clipFromRecipe(shotRecipe(GetParam().length, GetParam().rate), "shot");
    fs::path file = dir.path / "shot.wav";
    writeWavFile(*made, file);
    auto loaded = loadAudioFile(file);
    EXPECT_EQ(loaded->sampleRate, GetParam().rate);
    EXPECT_EQ(loaded->channels, 1);
    EXPECT_EQ(loaded->frames(), made->frames());
    // Length times rate need not be whole: 0.35 s at 22050 is 7717.5 frames, so the clip can miss
    // the requested length by part of a frame.
    EXPECT_NEAR(loaded->length(), GetParam().length, 1.0 / GetParam().rate);  // within a frame
    // 16-bit samples: the sound survives within one step.
    double maxDiff = 0;
    for (size_t i = 0; i < made->samples.size(); ++i)
        maxDiff = std::max(maxDiff, double(std::abs(made->samples[i] - loaded->samples[i])));
    // One 16-bit step is 1/32768, so this limit is a little over two steps.
    EXPECT_LT(maxDiff, 1.0 / 16000);
}

INSTANTIATE_TEST_SUITE_P(Audio, WavRoundTrip,
                         ::testing::Values(WavCase{0.35, 22050}, WavCase{1.0, 44100}, WavCase{0.05, 8000}));

// The clips get different names but must have equal samples, so the name has no part in the
// synthesis. Changing nothing but the seed must change the samples.
TEST(AudioClip, RecipesAreRepeatableAndTheSeedMatters) {
    auto a = clipFromRecipe(shotRecipe(0.2, 22050), "a");
    auto b = clipFromRecipe(shotRecipe(0.2, 22050), "b");
    EXPECT_EQ(a->samples, b->samples);
    json other = shotRecipe(0.2, 22050);
    other["seed"] = 4;
    EXPECT_NE(clipFromRecipe(other, "c")->samples, a->samples);
    float peak = 0;
    for (float s : a->samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.1f) << "the recipe is audible";
    EXPECT_LE(peak, 1.0f);
}

// The fragment is a piece of the error message that shows which key was refused.
struct BadRecipe {
    json recipe;
    const char* fragment;
};

class RecipeErrors : public ::testing::TestWithParam<BadRecipe> {};

TEST_P(RecipeErrors, AreRefusedNamingTheKey) {
    try {
        clipFromRecipe(GetParam().recipe, "bad");
        // FAIL() returns from the test, so an accepted recipe does not reach the catch. An
        // exception of another type than DataError fails the test as well.
        FAIL() << "accepted " << GetParam().recipe.dump();
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    }
}

// A faulty layer is reported with its index, as in "layers/0", while faults of the recipe itself
// name just the key.
INSTANTIATE_TEST_SUITE_P(
    Audio, RecipeErrors,
    ::testing::Values(
        BadRecipe{json::array(), "object"}, BadRecipe{{{"layers", {{{"wave", "sine"}}}}}, "length"},
        BadRecipe{{{"length", 60}, {"layers", {{{"wave", "sine"}}}}}, "\"length\" must lie in"},
        BadRecipe{{{"length", 0.1}, {"layers", json::array()}}, "layers"},
        BadRecipe{{{"length", 0.1}, {"layers", {{{"wave", "organ"}}}}}, "layers/0: \"wave\""},
        BadRecipe{{{"length", 0.1}, {"layers", {{{"wave", "sine"}, {"freq", "high"}}}}},
                  "\"freq\" must be a number"},
        BadRecipe{{{"length", 0.1}, {"volume", 1}, {"layers", {{{"wave", "sine"}}}}},
                  "unknown key \"volume\""},
        BadRecipe{{{"length", 0.1}, {"rate", 100}, {"layers", {{{"wave", "sine"}}}}}, "\"rate\""},
        BadRecipe{{{"length", 0.1}, {"seed", -1}, {"layers", {{{"wave", "sine"}}}}}, "\"seed\""}));

TEST(AudioClip, AssetCacheLoadsRecipesAndFilesAndReportsMissingOnes) {
    TempDir dir;
    fs::create_directories(dir.path / "sounds");
    std::ofstream(dir.path / "sounds/shot.json") << shotRecipe(0.25, 22050).dump();
    writeWavFile(*clipFromRecipe(shotRecipe(0.5, 11025), "x"), dir.path / "sounds/long.wav");
    // The JSON stops after the key, so it fails in the parser and not in the recipe checks.
    std::ofstream(dir.path / "sounds/broken.json") << "{\"length\": ";

    Engine e(EngineConfig{.assetsDir = dir.path, .logToStderr = false});
    e.assets().setRoot(dir.path);
    // The component's constructor requests the AudioSystem, whose own constructor registers the
    // clip loader. The loads below depend on it.
    auto& source = e.createObject("s").addComponent<AudioSource>();  // brings the loader
    (void)source;
    RecordingLog log;
    auto shot = e.assets().load<AudioClip>("sounds/shot.json");
    ASSERT_TRUE(shot);
    // Both files come to 5512.5 frames (0.25 * 22050 and 0.5 * 11025), so a half frame of rounding
    // must fit. Even a whole frame at 11025 is about 0.00009 s, within the tolerance.
    EXPECT_NEAR(shot->length(), 0.25f, 1e-4f);
    EXPECT_EQ(shot->name, "shot");
    auto wav = e.assets().load<AudioClip>("sounds/long.wav");
    ASSERT_TRUE(wav);
    EXPECT_NEAR(wav->length(), 0.5f, 1e-4f);
    EXPECT_EQ(e.assets().load<AudioClip>("sounds/long.wav"), wav) << "loaded once";
    // A failed load gives an empty asset and a logged error rather than an exception.
    EXPECT_FALSE(e.assets().load<AudioClip>("sounds/none.wav"));
    EXPECT_FALSE(e.assets().load<AudioClip>("sounds/broken.json"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "none.wav"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "broken.json: not JSON"));
}

TEST(AudioClip, ProjectRecipesAllSynthesise) {
    Engine e(EngineConfig{.logToStderr = false});
    // No AudioSource is made here, so the service is requested directly to register the loader.
    e.service<AudioSystem>();
    fs::path dir = e.assets().root() / "sounds";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int n = 0;
    // Recording begins after the engine and the service are set up, so the check for an empty log
    // concerns the loads alone.
    RecordingLog log;
    for (auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        auto clip = e.assets().load<AudioClip>("sounds/" + entry.path().filename().string());
        ASSERT_TRUE(clip) << entry.path();
        EXPECT_GT(clip->length(), 0.01f) << entry.path();
        ++n;
    }
    // Without this an empty directory would pass with nothing checked.
    EXPECT_GT(n, 0);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
