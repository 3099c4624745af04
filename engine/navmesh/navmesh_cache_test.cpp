/*
 * Exercises the on-disk cache behind NavMesh::loadOrBuild in a real temporary folder. Each test
 * judges a load by the mesh, the `used` flag (true when the mesh came from a file) and the files
 * left behind. A first load builds and writes, and a second with the same level and settings reads
 * that file back. The other tests change the key, damage the file, block the folder or pass bad
 * settings.
 */
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "engine/navmesh/nav_test_maps.h"
#include "engine/navmesh/navmesh.h"

namespace rd::nav {
namespace {

namespace fs = std::filesystem;

// A fresh, empty folder per test, removed afterwards.
class NavCache : public ::testing::Test {
protected:
    // The folder is left absent, not created, so the loads also have to make it. The random number
    // keeps parallel runs of the same test apart.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("rd_navcache_" + std::to_string(std::random_device{}()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        if (fs::exists(dir_)) {
            for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path());
        }
        return out;
    }

    // Holds the expectations of a load that should succeed: a mesh and no error text. Tests that
    // expect a warning or a refusal call NavMesh::loadOrBuild themselves.
    std::unique_ptr<NavMesh> load(bool* used, const NavSettings& settings = NavSettings{}) {
        std::string error;
        auto mesh = NavMesh::loadOrBuild(level_, settings, dir_, used, &error);
        EXPECT_NE(mesh, nullptr) << error;
        EXPECT_EQ(error, "");
        return mesh;
    }

    fs::path dir_;
    NavGeometry level_ = testmaps::slalom();
};

TEST_F(NavCache, SecondLoadSkipsTheBuildAndGivesTheSamePaths) {
    // Starts as the opposite of the expected answer, so the check below fails if the call leaves
    // it unset.
    bool used = true;
    auto built = load(&used);
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(used);
    const auto written = files();
    ASSERT_EQ(written.size(), 1u) << "one cache file, no temp files left";
    EXPECT_EQ(written[0].filename(), NavMesh::cacheFileName(NavMesh::cacheKey(level_, NavSettings{})));

    auto cached = load(&used);
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(used);
    const auto a = built->findPath({-10, 0, 0}, {10, 0, 0});
    const auto b = cached->findPath({-10, 0, 0}, {10, 0, 0});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(cached->settings().agentRadius, built->settings().agentRadius);
}

TEST_F(NavCache, OtherSettingsOrGeometryMissTheCache) {
    bool used = true;
    load(&used);
    NavSettings wider;
    wider.agentRadius = 0.7f;
    load(&used, wider);
    EXPECT_FALSE(used);
    // Back to the first load's settings, with one vertex moved by 0.01: enough for a new key.
    // Three loads leave three files, as a miss does not delete older ones.
    level_.vertices[0].x += 0.01f;
    load(&used);
    EXPECT_FALSE(used);
    EXPECT_EQ(files().size(), 3u);
}

TEST_F(NavCache, DamagedFileIsRebuiltAndReplaced) {
    const fs::path file = dir_ / NavMesh::cacheFileName(NavMesh::cacheKey(level_, NavSettings{}));
    std::vector<uint8_t> good;
    {
        bool used = true;
        load(&used);
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
        // Past 1000 bytes the middle of the file lies at 500 or later, beyond the 92 bytes before
        // the first tile, so the cut and the flip below hit tile data.
        ASSERT_GT(good.size(), 1000u);
    }
    // Another level's file under this level's name: whole and sound, but for a different key.
    std::vector<uint8_t> foreign;
    {
        NavGeometry other;
        other.addQuad({0, 0, 0}, {5, 5});
        foreign = NavMesh::build(other, NavSettings{}, nullptr)->serialize();
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"one byte flipped", good},
        {"text", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'm', 'e', 's', 'h'}},
        {"another level's mesh", foreign},
    };
    cases[2].bytes[good.size() / 2] ^= 0x40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The enclosing block closes the stream, which flushes the bytes before the load opens
            // the file.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.bytes.data()),
                      static_cast<std::streamsize>(c.bytes.size()));
        }
        bool used = true;
        auto mesh = load(&used);
        ASSERT_NE(mesh, nullptr);
        EXPECT_FALSE(used);
        EXPECT_TRUE(mesh->findPath({-10, 0, 0}, {10, 0, 0}).has_value());
        load(&used);
        EXPECT_TRUE(used) << "the rebuilt file replaced the damaged one";
        EXPECT_EQ(files().size(), 1u);
    }
}

TEST_F(NavCache, UnwritableFolderStillGivesTheMeshWithAWarning) {
    // A plain file where the cache folder should be.
    { std::ofstream(dir_.string()) << "x"; }
    std::string error;
    bool used = true;
    // No folder can be made below a plain file, so the write fails while the build succeeds: the
    // error string carries a warning next to a valid mesh.
    auto mesh = NavMesh::loadOrBuild(level_, NavSettings{}, dir_ / "sub", &used, &error);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(used);
    EXPECT_NE(error.find("navigation cache not written"), std::string::npos) << error;
    fs::remove(dir_);
}

TEST_F(NavCache, BadInputIsRefusedEvenWithoutABuild) {
    NavSettings bad;
    bad.maxSlope = -5.0f;
    std::string error;
    bool used = true;
    EXPECT_EQ(NavMesh::loadOrBuild(level_, bad, dir_, &used, &error), nullptr);
    EXPECT_FALSE(used);
    EXPECT_NE(error.find("maxSlope"), std::string::npos);
}

}  // namespace
}  // namespace rd::nav
