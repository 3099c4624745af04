/*
 * Checks recipe meshes by measuring them rather than by comparing with stored files: extents,
 * facing, cap area, colours and the paths named in errors. Most tests parse recipe text written in
 * place, build the mesh and read its arrays, sharing expectOutward where facing matters. The last
 * test reads recipes from the source tree instead, so it also fails when the data there is bad.
 */
#include "tools/meshgen/mesh_recipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace rd;

namespace {

/// Every triangle faces away from the mesh's centre (Mesh's winding: the edge cross product
/// points inward), for convex shapes.
void expectOutward(const Mesh& m, const char* what) {
    // The mean of the vertices serves as the centre. It only has to lie inside the shape, which
    // convexity ensures.
    glm::vec3 c(0);
    for (auto& p : m.positions) c += p;
    c /= static_cast<float>(m.positions.size());
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                        d = m.positions[m.indices[t + 2]];
        const glm::vec3 inward = glm::cross(b - a, d - a);
        // A failed ASSERT returns from this helper only, so the caller goes on. The tolerances
        // here and below absorb rounding.
        ASSERT_LT(glm::dot(inward, (a + b + d) / 3.0f - c), 1e-6f)
            << what << ": triangle " << t / 3 << " faces inward";
        // Tests the normal of each triangle's first corner only.
        ASSERT_GT(glm::dot(m.normals[m.indices[t]], (a + b + d) / 3.0f - c), -1e-4f)
            << what << ": normal inward";
    }
}

}  // namespace

TEST(MeshRecipe, TheSameRecipeGivesTheSameBytes) {
    const auto j = json::parse(R"({"parts": [
        {"shape": "box", "size": [1, 2, 0.5], "bevel": 0.05, "color": [160, 110, 60]},
        {"shape": "cylinder", "radius": 0.2, "height": 1, "position": [0, 1.5, 0], "rotation": [90, 0, 0]}]})");
    // Building twice from the same JSON would expose state carried from one run to the next.
    EXPECT_EQ(meshgen::meshToText(meshgen::meshFromRecipe(j, "a")),
              meshgen::meshToText(meshgen::meshFromRecipe(j, "a")));
}

TEST(MeshRecipe, ShapesAreClosedOutwardFacingAndKeepTheirSize) {
    struct Case {
        const char* part;
        // Full size, not half: a radius of 0.5 gives 1 in x and z. The round cases use 12 or 16
        // segments, multiples of 4, so vertices land on both axes and the full width is reached.
        glm::vec3 extent;
    } cases[] = {
        {R"({"shape": "box", "size": [2, 1, 0.5], "bevel": 0.05})", {2, 1, 0.5}},
        {R"({"shape": "box", "size": [1, 1, 1], "bevel": 0})", {1, 1, 1}},
        {R"({"shape": "cylinder", "radius": 0.5, "height": 2, "segments": 12})", {1, 2, 1}},
        {R"({"shape": "sphere", "radius": 0.5})", {1, 1, 1}},
        {R"({"shape": "lathe", "profile": [[0, 0], [0.4, 0], [0.5, 0.5], [0.3, 1], [0, 1]]})", {1, 1, 1}},
        {R"({"shape": "extrude", "outline": [[0, 0], [1, 0], [1, 1], [0, 1]], "depth": 0.2})", {1, 1, 0.2}},
    };
    for (const auto& c : cases) {
        // The inner braces make an array holding the one parsed part.
        const Mesh m = meshgen::meshFromRecipe(json{{"parts", {json::parse(c.part)}}}, "m");
        ASSERT_FALSE(m.indices.empty()) << c.part;
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (auto& p : m.positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        EXPECT_NEAR(hi.x - lo.x, c.extent.x, 0.02f) << c.part;
        EXPECT_NEAR(hi.y - lo.y, c.extent.y, 0.02f) << c.part;
        EXPECT_NEAR(hi.z - lo.z, c.extent.z, 0.02f) << c.part;
        expectOutward(m, c.part);
        EXPECT_EQ(m.colors.size(), m.positions.size());
        EXPECT_EQ(m.uvs.size(), m.positions.size());
    }
}

TEST(MeshRecipe, AConcaveOutlineIsFilledWithoutCoveringItsNotch) {
    // An L: the notch at the top right stays open.
    const Mesh m = meshgen::meshFromRecipe(
        json::parse(
            R"({"parts": [{"shape": "extrude", "outline": [[0,0],[2,0],[2,1],[1,1],[1,2],[0,2]], "depth": 1}]})"),
        "l");
    // The L covers 2 x 2 - 1 x 1 = 3. A cap that ran over the notch, or triangles that overlapped,
    // would add to the sum.
    float capArea = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                        c = m.positions[m.indices[t + 2]];
        // With depth 1 the front cap lies at z = 0.5. Wall triangles have corners on both sides,
        // so they are left out.
        if (a.z > 0.49f && b.z > 0.49f && c.z > 0.49f)
            capArea += glm::length(glm::cross(b - a, c - a)) * 0.5f;
    }
    EXPECT_NEAR(capArea, 3.0f, 1e-3f);
}

TEST(MeshRecipe, PartsArePlacedAndColouredAndMirroringKeepsTheFacesOut) {
    const Mesh m = meshgen::meshFromRecipe(json::parse(R"({"parts": [
        {"shape": "box", "size": [1, 1, 1], "bevel": 0, "position": [5, 0, 0], "scale": [-1, 1, 1], "color": [255, 0, 0]}]})"),
                                           "b");
    // Without a bevel, each vertex sits at 4.5 or 5.5 in x.
    for (auto& p : m.positions) EXPECT_NEAR(std::abs(p.x - 5), 0.5f, 1e-4f);
    EXPECT_EQ(m.colors.front(), glm::vec4(1, 0, 0, 1));
    // One negative axis reverses the winding, so this fails unless buildPart swaps the indices.
    expectOutward(m, "mirrored box");
}

TEST(MeshRecipe, BadRecipesAreRefusedWithThePathAndTheReason) {
    struct Case {
        const char* text;
        // Searched for inside the message, so a case may give only its beginning.
        const char* error;
    } cases[] = {
        {R"({"parts": []})", "/parts: expected a list of 1 to 256 parts"},
        {R"({"parts": [{"shape": "cone"}]})", "/parts/0/shape: expected"},
        {R"({"parts": [{"shape": "box", "radius": 1}]})", "/parts/0/radius: unknown key for shape \"box\""},
        {R"({"parts": [{"shape": "box", "size": [1, 1]}]})", "/parts/0/size: expected 3 numbers"},
        {R"({"parts": [{"shape": "cylinder", "segments": 2}]})",
         "/parts/0/segments: expected a number from 3 to 128"},
        {R"({"parts": [{"shape": "extrude", "outline": [[0, 0], [1, 1]]}]})",
         "/parts/0/outline: expected a list of 3"},
        {R"({"parts": [{"shape": "extrude", "outline": [[0, 0], [1, 1], [2, 2]]}]})",
         "/parts/0/outline: encloses no area"},
        {R"({"parts": [{"shape": "box", "scale": [1, 0, 1]}]})", "/parts/0/scale: no axis may be 0"},
        {R"({"parts": [{"shape": "box", "color": [0, 0, 256]}]})",
         "/parts/0/color/2: expected a number from 0 to 255"},
        {R"({"mesh": 1, "parts": [{"shape": "box"}]})", "/mesh: unknown key"},
    };
    for (const auto& c : cases) {
        try {
            meshgen::meshFromRecipe(json::parse(c.text), "bad");
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(MeshRecipe, EveryShippedRecipeGeneratesAMeshTheLoaderReads) {
    const std::filesystem::path dir = std::filesystem::path(REDOUBT_SOURCE_DIR) / "assets/meshes/recipes";
    int n = 0;
    for (auto& f : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(f.path());
        const Mesh m = meshgen::meshFromRecipe(json::parse(in), f.path().stem().string());
        // Runs the written text through the loader. A recipe that cannot be built throws before
        // this line and ends the test.
        EXPECT_NO_THROW(meshFromJson(json::parse(meshgen::meshToText(m)), "x")) << f.path();
        ++n;
    }
    // An empty folder would otherwise pass without checking anything.
    EXPECT_GT(n, 0);
}
