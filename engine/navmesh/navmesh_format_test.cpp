/*
 * Checks that a serialized mesh survives a round trip and that altered files are refused for the
 * right reason. One mesh is built and serialized for the whole suite, and the tests work on copies
 * of that image. The helpers find the first tile's header, vertices and polygons by repeating the
 * layout arithmetic of validateTile, so they have to change along with it. Most forged files are
 * resealed after the change, which takes them past the checksum to the structure checks. A last
 * test flips random bits and queries the meshes that still load.
 */
#include "engine/navmesh/navmesh_format.h"

#include <cstring>
#include <random>

#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include "engine/navmesh/nav_test_maps.h"
#include "engine/navmesh/navmesh.h"

namespace rd::nav {
namespace {

// The static image is shared by the tests to avoid a build for each. It must stay unmodified: copy
// it before forging, or later tests start from damaged bytes.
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
        // The + 4 steps over the tile's own size field: that field is at byte 92, so the header
        // starts at 96.
        std::memcpy(&h, file.data() + detail::kFirstTileSizeOffset + 4, sizeof h);
        return h;
    }
    static void setFirstTileHeader(std::vector<uint8_t>& file, const dtMeshHeader& h) {
        std::memcpy(file.data() + detail::kFirstTileSizeOffset + 4, &h, sizeof h);
    }
    static size_t firstPolyOffset(const dtMeshHeader& h) {
        // The same rounding to four bytes as in validateTile. Vertices follow the header at 12
        // bytes each, and the polygons come after them.
        const size_t headerSize = (sizeof(dtMeshHeader) + 3) & ~size_t{3};
        return detail::kFirstTileSizeOffset + 4 + headerSize + 12 * static_cast<size_t>(h.vertCount);
    }

    // Polygon `i` and vertex `v` of the first tile, read out of and written back into a file image.
    static dtPoly polygon(const std::vector<uint8_t>& file, int i) {
        dtPoly p;
        std::memcpy(&p, file.data() + firstPolyOffset(firstTileHeader(file)) + i * sizeof p, sizeof p);
        return p;
    }
    static void setPolygon(std::vector<uint8_t>& file, int i, const dtPoly& p) {
        // Finds the place through the vertex count in the file's current header, so a forged count
        // would move the target.
        std::memcpy(file.data() + firstPolyOffset(firstTileHeader(file)) + i * sizeof p, &p, sizeof p);
    }
    // Points into the image itself, so the pointer is good just until the vector reallocates.
    static float* vertex(std::vector<uint8_t>& file, int v) {
        const size_t headerSize = (sizeof(dtMeshHeader) + 3) & ~size_t{3};
        return reinterpret_cast<float*>(file.data() + detail::kFirstTileSizeOffset + 4 + headerSize + 12 * v);
    }
    // The first polygon of the first tile with a neighbour of the kind asked for: its index and
    // the edge (-1, -1 when there is none).
    static std::pair<int, int> polygonWithNeighbour(const std::vector<uint8_t>& file, bool otherTile) {
        const dtMeshHeader h = firstTileHeader(file);
        for (int i = 0; i < h.offMeshBase; ++i) {
            const dtPoly p = polygon(file, i);
            for (int k = 0; k < p.vertCount; ++k) {
                const unsigned short n = p.neis[k];
                // The low byte 0xff marks a border edge with nothing linked across it. So for
                // otherTile, DT_EXT_LINK | 2 matches while DT_EXT_LINK | 0xff is passed over.
                if (n != 0 && ((n & DT_EXT_LINK) != 0) == otherTile && (n & 0xff) != 0xff) return {i, k};
            }
        }
        return {-1, -1};
    }

    static std::vector<uint8_t>* bytes_;
};
std::vector<uint8_t>* NavFormat::bytes_ = nullptr;

TEST_F(NavFormat, RoundTripKeepsTheMesh) {
    // Built afresh, so the loaded copy is compared with a mesh that never went through a file.
    auto original = NavMesh::build(testmaps::slalom(), NavSettings{}, nullptr);
    std::string error;
    auto copy = NavMesh::deserialize(*bytes_, &error);
    ASSERT_NE(copy, nullptr) << error;
    EXPECT_EQ(copy->polygonCount(), original->polygonCount());
    EXPECT_EQ(copy->tileCount(), original->tileCount());
    EXPECT_EQ(copy->key(), original->key());
    EXPECT_EQ(copy->findPath({-10, 0, 0}, {10, 0, 0}), original->findPath({-10, 0, 0}, {10, 0, 0}));
    // Writing the copy again must give identical bytes, which covers the settings, the tiling and
    // each tile block at once.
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
             // The tile count sits in the four bytes before the first tile's size. Lowered by one,
             // it leaves the last tile unread.
             std::memcpy(&n, f.data() + detail::kFirstTileSizeOffset - 4, 4);
             --n;
             std::memcpy(f.data() + detail::kFirstTileSizeOffset - 4, &n, 4);
         },
         true, "after the last tile"},
        {"tile header claims more polygons",
         [](std::vector<uint8_t>& f) {
             dtMeshHeader h = firstTileHeader(f);
             // The extra polygon makes the computed layout longer than the block.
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
             // Neighbours count from one, so polyCount is still valid and polyCount + 1 is the
             // first value out of range.
             p.neis[0] = static_cast<unsigned short>(h.polyCount + 1);
             std::memcpy(f.data() + firstPolyOffset(h), &p, sizeof p);
         },
         true, "neighbour"},
        // Each polygon of the pair leads a ray into the other across the same edge: Detour's walk
        // along a ray would go round between them for ever.
        {"two polygons handing a ray back and forth",
         [](std::vector<uint8_t>& f) {
             auto [a, edge] = polygonWithNeighbour(f, false);
             ASSERT_GE(a, 0);
             dtPoly pa = polygon(f, a);
             const int b = pa.neis[edge] - 1;
             // The second polygon becomes a full copy of the first, vertices included, that names
             // the first across the same edge. Shape and indices stay valid, but the edge runs the
             // same way in both, where true neighbours run it in opposite ways.
             dtPoly pb = pa;
             pb.neis[edge] = static_cast<unsigned short>(a + 1);
             setPolygon(f, b, pb);
         },
         true, "link back"},
        {"neighbour that does not link back",
         [](std::vector<uint8_t>& f) {
             auto [a, edge] = polygonWithNeighbour(f, false);
             ASSERT_GE(a, 0);
             dtPoly pa = polygon(f, a);
             pa.neis[edge] = static_cast<unsigned short>(pa.neis[edge] == 1 ? 2 : 1);
             if (pa.neis[edge] == a + 1) pa.neis[edge] = 3;
             setPolygon(f, a, pa);
         },
         true, "link back"},
        {"polygon wound the other way",
         [](std::vector<uint8_t>& f) {
             dtPoly p = polygon(f, 0);
             // Reverses the first edge, which puts the remaining vertices on its outer side.
             std::swap(p.verts[0], p.verts[1]);
             setPolygon(f, 0, p);
         },
         true, "convex"},
        {"polygon with a repeated vertex",
         [](std::vector<uint8_t>& f) {
             dtPoly p = polygon(f, 0);
             // The repeated vertex is looked for before convexity is tested on the same edge, so
             // this message comes first.
             p.verts[1] = p.verts[0];
             setPolygon(f, 0, p);
         },
         true, "repeated vertex"},
        {"vertex outside its tile",
         [](std::vector<uint8_t>& f) { vertex(f, polygon(f, 0).verts[0])[0] += 1000.0f; }, true,
         "outside its tile"},
        {"link to another tile on the wrong side",
         [](std::vector<uint8_t>& f) {
             auto [a, edge] = polygonWithNeighbour(f, true);
             ASSERT_GE(a, 0);
             dtPoly p = polygon(f, a);
             // Adding 4 modulo 8 names the opposite side: 0 becomes 4 and 6 becomes 2. The edge
             // itself stays where it was, so it no longer lies on the side it names.
             p.neis[edge] = static_cast<unsigned short>(DT_EXT_LINK | (((p.neis[edge] & 0xff) + 4) % 8));
             setPolygon(f, a, p);
         },
         true, "side"},
        {"link to another tile on a corner",
         [](std::vector<uint8_t>& f) {
             auto [a, edge] = polygonWithNeighbour(f, true);
             ASSERT_GE(a, 0);
             dtPoly p = polygon(f, a);
             // Side 1 passes the range check of 0 to 7, but no edge can lie along a corner.
             p.neis[edge] = static_cast<unsigned short>(DT_EXT_LINK | 1);
             setPolygon(f, a, p);
         },
         true, "side"},
        {"trailing bytes", [](std::vector<uint8_t>& f) { f.push_back(0); }, true, "after the last tile"},
        {"cut short", [](std::vector<uint8_t>& f) { f.resize(f.size() - 10); }, true, "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy per case, so the changes do not add up.
        std::vector<uint8_t> file = *bytes_;
        c.forge(file);
        if (c.reseal) detail::resealChecksum(file);
        std::string error;
        EXPECT_EQ(NavMesh::deserialize(file, &error), nullptr);
        // Looking for the expected words shows that the intended check refused the file and not an
        // earlier one.
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

// Random resealed damage inside the tiles: every result is either refused or a mesh that answers
// queries; nothing may crash (run under the sanitizers to see reads past a tile).
TEST_F(NavFormat, RandomDamageNeverCrashes) {
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library.
    std::mt19937 rng(7);
    // Begins at the first tile's size field, so header, settings and tiling stay intact and the
    // damage reaches the tile checks. Both ends are inclusive, hence the - 1.
    std::uniform_int_distribution<size_t> where(detail::kFirstTileSizeOffset, bytes_->size() - 1);
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> file = *bytes_;
        // Flips one bit in each of four picks. Picks may coincide, so a round can change fewer
        // bits, or even none.
        for (int k = 0; k < 4; ++k) file[where(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        detail::resealChecksum(file);
        // Passing null for the error is allowed; the reason does not matter here.
        auto mesh = NavMesh::deserialize(file, nullptr);
        if (!mesh) continue;
        ++accepted;
        mesh->findPath({-10, 0, 0}, {10, 0, 0});
        mesh->nearestPoint({3, 0, 3});
        mesh->raycast({-10, 0, 0}, {10, 0, 0});
    }
    // The count is information, not a requirement: a flipped bit may, for example, just move a
    // height, which leaves the tile consistent.
    SUCCEED() << accepted << " damaged files were still consistent";
}

}  // namespace
}  // namespace rd::nav
