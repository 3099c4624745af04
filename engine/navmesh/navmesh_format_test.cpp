#include "engine/navmesh/navmesh_format.h"

#include <cstring>
#include <random>

#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include "engine/navmesh/nav_test_maps.h"
#include "engine/navmesh/navmesh.h"

namespace rd::nav {
namespace {

class NavFormat : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto mesh = NavMesh::build(testmaps::slalom(), NavSettings{}, nullptr);
        ASSERT_NE(mesh, nullptr);
        bytes_ = new std::vector<uint8_t>(mesh->serialize());
    }
    static void TearDownTestSuite() { delete bytes_; }

    // The first tile's Detour header, read out of and written back into a file image.
    static dtMeshHeader firstTileHeader(const std::vector<uint8_t>& file) {
        dtMeshHeader h;
        std::memcpy(&h, file.data() + detail::kFirstTileSizeOffset + 4, sizeof h);
        return h;
    }
    static void setFirstTileHeader(std::vector<uint8_t>& file, const dtMeshHeader& h) {
        std::memcpy(file.data() + detail::kFirstTileSizeOffset + 4, &h, sizeof h);
    }
    static size_t firstPolyOffset(const dtMeshHeader& h) {
        const size_t headerSize = (sizeof(dtMeshHeader) + 3) & ~size_t{3};
        return detail::kFirstTileSizeOffset + 4 + headerSize + 12 * static_cast<size_t>(h.vertCount);
    }

    static std::vector<uint8_t>* bytes_;
};
std::vector<uint8_t>* NavFormat::bytes_ = nullptr;

TEST_F(NavFormat, RoundTripKeepsTheMesh) {
    auto original = NavMesh::build(testmaps::slalom(), NavSettings{}, nullptr);
    std::string error;
    auto copy = NavMesh::deserialize(*bytes_, &error);
    ASSERT_NE(copy, nullptr) << error;
    EXPECT_EQ(copy->polygonCount(), original->polygonCount());
    EXPECT_EQ(copy->tileCount(), original->tileCount());
    EXPECT_EQ(copy->key(), original->key());
    EXPECT_EQ(copy->findPath({-10, 0, 0}, {10, 0, 0}), original->findPath({-10, 0, 0}, {10, 0, 0}));
    EXPECT_EQ(copy->serialize(), *bytes_);
}

// Damage that passes the checksum (resealed) has to be caught by the structure checks, or Detour
// would read and write past the tile.
TEST_F(NavFormat, ForgedFilesAreRefused) {
    using Forge = void (*)(std::vector<uint8_t>&);
    struct Case {
        const char* name;
        Forge forge;
        bool reseal;
        const char* mentions;
    } cases[] = {
        {"byte flipped", [](std::vector<uint8_t>& f) { f[f.size() / 2] ^= 1; }, false, "checksum"},
        {"wrong version", [](std::vector<uint8_t>& f) { f[4] = 9; }, true, "version"},
        {"tile count short of the data",
         [](std::vector<uint8_t>& f) {
             uint32_t n;
             std::memcpy(&n, f.data() + detail::kFirstTileSizeOffset - 4, 4);
             --n;
             std::memcpy(f.data() + detail::kFirstTileSizeOffset - 4, &n, 4);
         },
         true, "after the last tile"},
        {"tile header claims more polygons",
         [](std::vector<uint8_t>& f) {
             dtMeshHeader h = firstTileHeader(f);
             h.polyCount += 1;
             setFirstTileHeader(f, h);
         },
         true, "size does not match"},
        {"no room for links",
         [](std::vector<uint8_t>& f) {
             dtMeshHeader h = firstTileHeader(f);
             h.maxLinkCount = 0;
             setFirstTileHeader(f, h);
         },
         true, "links"},
        {"polygon vertex out of range",
         [](std::vector<uint8_t>& f) {
             const dtMeshHeader h = firstTileHeader(f);
             dtPoly p;
             std::memcpy(&p, f.data() + firstPolyOffset(h), sizeof p);
             p.verts[0] = static_cast<unsigned short>(h.vertCount + 7);
             std::memcpy(f.data() + firstPolyOffset(h), &p, sizeof p);
         },
         true, "vertex index"},
        {"polygon neighbour out of range",
         [](std::vector<uint8_t>& f) {
             const dtMeshHeader h = firstTileHeader(f);
             dtPoly p;
             std::memcpy(&p, f.data() + firstPolyOffset(h), sizeof p);
             p.neis[0] = static_cast<unsigned short>(h.polyCount + 1);
             std::memcpy(f.data() + firstPolyOffset(h), &p, sizeof p);
         },
         true, "neighbour"},
        {"trailing bytes", [](std::vector<uint8_t>& f) { f.push_back(0); }, true, "after the last tile"},
        {"cut short", [](std::vector<uint8_t>& f) { f.erase(f.end() - 10, f.end()); }, true, "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = *bytes_;
        c.forge(file);
        if (c.reseal) detail::resealChecksum(file);
        std::string error;
        EXPECT_EQ(NavMesh::deserialize(file, &error), nullptr);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

// Random resealed damage inside the tiles: every result is either refused or a mesh that answers
// queries; nothing may crash (run under the sanitizers to see reads past a tile).
TEST_F(NavFormat, RandomDamageNeverCrashes) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> where(detail::kFirstTileSizeOffset, bytes_->size() - 1);
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> file = *bytes_;
        for (int k = 0; k < 4; ++k) file[where(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        detail::resealChecksum(file);
        auto mesh = NavMesh::deserialize(file, nullptr);
        if (!mesh) continue;
        ++accepted;
        mesh->findPath({-10, 0, 0}, {10, 0, 0});
        mesh->nearestPoint({3, 0, 3});
        mesh->raycast({-10, 0, 0}, {10, 0, 0});
    }
    SUCCEED() << accepted << " damaged files were still consistent";
}

}  // namespace
}  // namespace rd::nav
