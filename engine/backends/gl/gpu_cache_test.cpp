/*
 * Checks the vertex packing on the CPU alone: the exact bits of packed normals, and the defaults
 * and rounding of appended vertices. No GL context is needed.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/backends/gl/gpu_cache.h"

using namespace rd;

namespace {

TEST(PackedVertices, NormalsPackTenBitsAComponentWithTheSignInTwosComplement) {
    struct Case {
        glm::vec3 normal;
        std::uint32_t packed;
    };
    const Case cases[] = {
        {{1, 0, 0}, 511u},       {{-1, 0, 0}, 513u},  // -511 in ten bits
        {{0, 1, 0}, 511u << 10}, {{0, 0, -1}, 513u << 20},
        {{0, 0, 0}, 0u},         {{3, -3, 0.5f}, 511u | (513u << 10) | (256u << 20)},  // clamped to -1..1
    };
    for (const Case& c : cases)
        EXPECT_EQ(gl::packNormal(c.normal), c.packed)
            << c.normal.x << ", " << c.normal.y << ", " << c.normal.z;
}

TEST(PackedVertices, AMeshBecomesPackedVerticesWithDefaultsForWhatItLacks) {
    Mesh m;
    m.positions = {{1, 2, 3}, {4, 5, 6}};
    // One uv and one colour for two positions, so the first vertex shows the conversion and the
    // second the defaults.
    m.uvs = {{0.25f, 0.75f}};
    m.colors = {{1, 0.5f, 0, 2}};  // above 1 is clamped
    std::vector<gl::PackedVertex> out;
    gl::appendVertices(m, out, 7);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].position[2], 3);
    EXPECT_EQ(out[0].uv[1], 0.75f);
    EXPECT_EQ(out[0].color[0], 255);
    // 0.5 × 255 is 127.5, rounded to 128.
    EXPECT_EQ(out[0].color[1], 128);
    EXPECT_EQ(out[0].color[3], 255);
    EXPECT_EQ(out[1].normal, 511u << 10) << "no normals: up";
    EXPECT_EQ(out[1].uv[0], 0);
    EXPECT_EQ(out[1].color[2], 255) << "no colour: white";
    EXPECT_EQ(out[1].part, 7);
}

}  // namespace
