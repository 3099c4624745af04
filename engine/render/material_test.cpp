/*
 * Checks the JSON material reader directly and then through the engine's asset loading. The direct
 * tests pass their own texture loaders, so they need no files: one loader succeeds for any path
 * and another always finds nothing. The asset tests register the render assets on a fresh Engine
 * and use a RecordingLog to see why a load failed. One of them walks the shipped materials folder,
 * and the other writes a faulty file to a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render.h"

using namespace rd;

namespace {

// Gives any path a new one-pixel white texture, so a test can use a path with no file behind it.
std::shared_ptr<Texture> aTexture(const std::string&) {
    auto t = std::make_shared<Texture>();
    t->width = t->height = 1;
    t->rgba = {255, 255, 255, 255};
    return t;
}

}  // namespace

TEST(Material, EveryKeyIsRead) {
    const auto m = materialFromJson(json::parse(R"({"color": [1, 0.5, 0.25, 0.5], "texture": "textures/x.png",
        "tiling": [2, 3], "offset": [0.5, 0], "mapping": "World", "vertexColors": true, "emissive": [2, 1, 0],
        "blend": "Additive", "unlit": true, "doubleSided": true, "specular": 0.5})"),
                                    "m", aTexture);
    EXPECT_EQ(m->color, glm::vec4(1, 0.5f, 0.25f, 0.5f));
    ASSERT_TRUE(m->texture);
    EXPECT_EQ(m->texturePath, "textures/x.png");
    EXPECT_EQ(m->tiling, glm::vec2(2, 3));
    EXPECT_EQ(m->offset, glm::vec2(0.5f, 0));
    EXPECT_EQ(m->mapping, UvMapping::World);
    EXPECT_TRUE(m->vertexColors && m->unlit && m->doubleSided);
    EXPECT_EQ(m->emissive, glm::vec3(2, 1, 0));
    EXPECT_EQ(m->blend, BlendMode::Additive);
    EXPECT_FLOAT_EQ(m->specular, 0.5f);
    // An empty object is a valid material, which shows that no key is required.
    const auto plain = materialFromJson(json::object(), "p", aTexture);
    EXPECT_EQ(plain->blend, BlendMode::Opaque);
    EXPECT_FALSE(plain->texture);
}

// Each row pairs one faulty document with a part of the message it must cause. Matching a part
// leaves the rest of the wording free to change.
TEST(Material, BadMaterialsAreRefusedWithTheKeyAndTheReason) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"tilling": [1, 1]})", "/tilling: unknown key"},
        {R"({"color": [1, 1, 1]})", "/color: expected 4 numbers"},
        {R"({"color": [1, 1, 2, 1]})", "/color/2: expected a number from 0 to 1"},
        {R"({"blend": "Multiply"})", "/blend: expected one of \"Opaque\", \"Alpha\", \"Additive\""},
        {R"({"mapping": 1})", "/mapping: expected one of"},
        {R"({"unlit": 1})", "/unlit: expected true or false"},
        {R"({"texture": "textures/none.png"})", "/texture: texture \"textures/none.png\" not found"},
        {R"({"specular": 2})", "/specular: expected a number from 0 to 1"},
        {R"([])", "a material is an object"},
    };
    for (const auto& c : cases) {
        try {
            // This loader finds nothing, so the texture row gets past the path check and fails at
            // the look-up.
            materialFromJson(json::parse(c.text), "bad", [](const std::string&) { return nullptr; });
            // ADD_FAILURE records the failure without leaving the loop, so the remaining rows
            // still run.
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(Material, TheShippedMaterialsLoadWithTheirGeneratedTextures) {
    Engine e{EngineConfig{.logToStderr = false}};
    registerRenderAssets(e.assets());
    RecordingLog log;
    int n = 0;
    for (auto& f : std::filesystem::directory_iterator(e.assets().root() / "materials")) {
        const std::string path = "materials/" + f.path().filename().string();
        auto m = e.assets().load<Material>(path);
        // On failure the last recorded log line is added to the message, as load() itself only
        // returns null.
        EXPECT_TRUE(m) << path << (log.lines().empty() ? "" : ": " + log.lines().back().text);
        if (m && !m->texturePath.empty()) {
            EXPECT_GT(m->texture->width, 0) << path;
        }
        ++n;
    }
    // Without this count an empty materials folder would pass with nothing checked.
    EXPECT_GT(n, 0);
}

TEST(Material, AFaultyFileIsReportedWithItsPathAndReason) {
    const auto dir = std::filesystem::temp_directory_path() / "rd-material-test";
    std::filesystem::create_directories(dir / "materials");
    // One key is good and one is misspelt, which must be enough to refuse the whole file.
    std::ofstream(dir / "materials/bad.json") << R"({"blend": "Additive", "emisive": [1, 1, 1]})";
    Engine e{EngineConfig{.assetsDir = dir, .logToStderr = false}};
    registerRenderAssets(e.assets());
    RecordingLog log;
    EXPECT_FALSE(e.assets().load<Material>("materials/bad.json"));
    // ASSERT ends the test here, because back() below needs at least one line.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().back().text.find("materials/bad.json: /emisive: unknown key"), std::string::npos)
        << log.lines().back().text;
    std::filesystem::remove_all(dir);
}
