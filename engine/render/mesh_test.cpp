/*
 * Checks the built-in primitive meshes, the JSON mesh reader and mesh loading through the asset
 * cache. The primitives run as one parameterized test: each shape brings its expected bounds, and
 * a shared helper examines the mesh of each detail level. Faulty JSON meshes are a second
 * parameterized set, matched by a fragment of the error text. The last test needs real files, so
 * it writes them to a temporary folder and removes them once its engine is gone.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/render/render_service.h"

using namespace rd;

namespace {

// The bounds hold for each detail level alike. The closed flag is false for the plane and the
// quad, which pass through the origin and have no inside.
struct ShapeCase {
    PrimitiveShape shape;
    glm::vec3 min, max;
    bool closed;  // a solid whose normals point away from its centre
};

class Primitives : public ::testing::TestWithParam<ShapeCase> {};

/// Every detail level of a shape is a well-formed solid (or sheet) of the same size.
void checkPrimitive(const ShapeCase& c, const Mesh& m) {
    const size_t n = m.positions.size();
    ASSERT_GT(n, 0u);
    ASSERT_EQ(m.normals.size(), n);
    ASSERT_EQ(m.uvs.size(), n);
    ASSERT_EQ(m.indices.size() % 3, 0u);
    ASSERT_GT(m.indices.size(), 0u);
    // The box starts inside out, so the first vertex sets both corners.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (size_t i = 0; i < n; ++i) {
        lo = glm::min(lo, m.positions[i]);
        hi = glm::max(hi, m.positions[i]);
        EXPECT_NEAR(glm::length(m.normals[i]), 1, 1e-4f);
        EXPECT_TRUE(m.uvs[i].x >= 0 && m.uvs[i].x <= 1 && m.uvs[i].y >= 0 && m.uvs[i].y <= 1);
        // A vertex at the origin has no outward direction to compare its normal with. This check
        // relies on the solids being centred there.
        if (c.closed && glm::length(m.positions[i]) > 1e-4f) {
            EXPECT_GE(glm::dot(m.normals[i], m.positions[i]), 0) << "vertex " << i << " normal points inward";
        }
    }
    EXPECT_NEAR(glm::distance(lo, c.min), 0, 1e-4f);
    EXPECT_NEAR(glm::distance(hi, c.max), 0, 1e-4f);
    // Wrong triangles are counted and reported once, instead of one failure for each.
    int wrong = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const auto a = m.indices[t], b = m.indices[t + 1], d = m.indices[t + 2];
        // These indices are used to read positions next, so a bad one must end the check here. An
        // ASSERT in this helper returns from the helper, not from the test that called it.
        ASSERT_TRUE(a < n && b < n && d < n);
        const glm::vec3 cross = glm::cross(m.positions[b] - m.positions[a], m.positions[d] - m.positions[a]);
        // The limit matches the one below which the mesh builder drops a triangle, so no sliver
        // may remain.
        EXPECT_GT(glm::length(cross), 1e-7f);
        // The documented winding: in the engine's left-handed axes the edge cross product points in.
        if (glm::dot(cross, m.normals[a] + m.normals[b] + m.normals[d]) >= 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_P(Primitives, AreWellFormedWoundOutwardAndOfTheirSizeAtEveryDetailLevel) {
    const ShapeCase& c = GetParam();
    // Comparing addresses shows that the short form returns the very same mesh as level 0, not an
    // equal copy.
    EXPECT_EQ(&primitiveMesh(c.shape), &primitiveMesh(c.shape, 0));
    size_t previous = 0;
    for (int level = 0; level < kPrimitiveDetailLevels; ++level) {
        SCOPED_TRACE("detail level " + std::to_string(level));
        const Mesh& m = primitiveMesh(c.shape, level);
        checkPrimitive(c, m);
        // Round shapes get cheaper at each level; flat ones stay the one mesh.
        const bool round = c.shape == PrimitiveShape::Sphere || c.shape == PrimitiveShape::Capsule ||
                           c.shape == PrimitiveShape::Cylinder;
        // Level 0 has no earlier level to compare with, as previous is still 0 there.
        if (level > 0 && round) {
            EXPECT_LT(m.indices.size(), previous);
        }
        if (!round) {
            EXPECT_EQ(&m, &primitiveMesh(c.shape));
        }
        previous = m.indices.size();
    }
    // A level far past the end must give the coarsest mesh.
    EXPECT_EQ(&primitiveMesh(c.shape, 99), &primitiveMesh(c.shape, kPrimitiveDetailLevels - 1));
}

// Test names are looked up by position in the enum's name table, so the cases must stay in the
// order of PrimitiveShape or they run under the wrong names.
INSTANTIATE_TEST_SUITE_P(
    Render, Primitives,
    ::testing::Values(ShapeCase{PrimitiveShape::Box, glm::vec3(-0.5f), glm::vec3(0.5f), true},
                      ShapeCase{PrimitiveShape::Sphere, glm::vec3(-0.5f), glm::vec3(0.5f), true},
                      ShapeCase{PrimitiveShape::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
                      ShapeCase{PrimitiveShape::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
                      ShapeCase{PrimitiveShape::Plane, {-5, 0, -5}, {5, 0, 5}, false},
                      ShapeCase{PrimitiveShape::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, false}),
    [](const auto& info) { return std::string(rdEnumNames(PrimitiveShape{})[info.index].name); });

TEST(Mesh, JsonMeshGetsOutwardNormalsWhenItHasNone) {
    // One triangle in the x-y plane, seen counter-clockwise from -z (the camera's side).
    json j = {{"positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {"indices", {0, 1, 2}}};
    // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), and the expected normal
    // is its opposite. That is the same winding rule the primitives follow.
    auto m = meshFromJson(j, "tri");
    ASSERT_EQ(m->normals.size(), 3u);
    EXPECT_NEAR(glm::distance(m->normals[0], glm::vec3(0, 0, -1)), 0, 1e-6f);
    // The JSON gives no uvs, yet there must be one for each vertex.
    EXPECT_EQ(m->uvs.size(), 3u);
}

// A faulty mesh and a part of the message that must refuse it.
struct BadMesh {
    json j;
    const char* fragment;
};
class MeshErrors : public ::testing::TestWithParam<BadMesh> {};

TEST_P(MeshErrors, AreRefusedWithTheReason) {
    try {
        meshFromJson(GetParam().j, "bad");
        // FAIL returns from the test without throwing, so the handler below sees nothing but
        // errors from the reader.
        FAIL() << "accepted " << GetParam().j.dump();
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    }
}

// Three positions allow the indices 0 to 2, so the rows try 3, just past the end, and -1. Other
// rows break the counts: five position numbers, two indices, or one normal for three positions.
INSTANTIATE_TEST_SUITE_P(
    Render, MeshErrors,
    ::testing::Values(
        BadMesh{{{"indices", {0, 1, 2}}}, "\"positions\""},
        BadMesh{{{"positions", {0, 0, 0, 1, 0}}, {"indices", {0, 1, 2}}}, "3 numbers per vertex"},
        BadMesh{{{"positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {"indices", {0, 1, 3}}}, "vertices 0..2"},
        BadMesh{{{"positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {"indices", {0, 1}}}, "three per triangle"},
        BadMesh{{{"positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {"indices", {0, 1, -1}}}, "vertices 0..2"},
        BadMesh{{{"positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {"normals", {0, 0, 1}}, {"indices", {0, 1, 2}}},
                "one normal per position"},
        BadMesh{{{"positions", {0, 0, 0}}, {"colours", {1}}, {"indices", {0, 0, 0}}}, "unknown key"}));

TEST(Mesh, AssetsLoadThroughTheCacheAndBadFilesAreReported) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("rd_render_" + std::to_string(::getpid()));
    fs::create_directories(dir / "meshes");
    std::ofstream(dir / "meshes/tri.json") << R"({"positions": [0,0,0, 1,0,0, 0,1,0], "indices": [0,1,2]})";
    std::ofstream(dir / "meshes/flash.png") << "not a picture";
    {
        // The inner scope destroys the engine before the folder is removed.
        Engine e(EngineConfig{.assetsDir = dir, .logToStderr = false});
        e.assets().setRoot(dir);
        auto& r = e.createObject("r").addComponent<MeshRenderer>();
        RecordingLog log;
        r.mesh = Asset<Mesh>{e.assets().load<Mesh>("meshes/tri.json"), "meshes/tri.json"};
        ASSERT_TRUE(r.mesh);
        EXPECT_EQ(r.drawnMesh().indices.size(), 3u);
        // Bytes that are no image must give a null texture and a logged error that names the file.
        EXPECT_FALSE(e.assets().load<Texture>("meshes/flash.png"));
        EXPECT_TRUE(log.contains(LogLevel::Error, "flash.png"));
        // The mesh field takes precedence over the primitive, so it is emptied before the
        // primitive is checked.
        r.mesh = {};
        r.primitive = PrimitiveShape::Sphere;
        EXPECT_EQ(&r.drawnMesh(), &primitiveMesh(PrimitiveShape::Sphere));
    }
    fs::remove_all(dir);
}

}  // namespace
