// The built-in primitive meshes.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/render.h"

namespace rd {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Collects a mesh in parallel arrays: position, normal and uv of one vertex share an index. Shapes
// add vertices first and then join them by the returned indices.
struct Builder {
    Mesh m;
    // Normals may have any length except zero, which cannot be normalized.
    std::uint32_t vertex(glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
        m.positions.push_back(p);
        m.normals.push_back(glm::normalize(n));
        m.uvs.push_back(uv);
        return static_cast<std::uint32_t>(m.positions.size() - 1);
    }
    // Adds a triangle wound to face along its vertices' normals (see Mesh: the cross product
    // of its edges points inward); slivers at poles are dropped.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // The length of this cross product is twice the triangle's area, so a triangle with two
        // corners at a pole comes out near zero.
        const glm::vec3 cross = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        if (glm::length(cross) < 1e-7f) return;
        // Only the sign of the dot product below matters, so the sum of the normals serves without
        // averaging.
        const glm::vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
        // Swapping two corners reverses the cross product. Callers can therefore pass corners in
        // either direction, but their normals must already be right.
        if (glm::dot(cross, n) > 0) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    // The corners must follow the outline in order, since the quad is split along the diagonal
    // from a to c.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
};

// A point of a profile revolved around the y axis: radius, height and the normal's radial and
// vertical parts.
struct ProfilePoint {
    float r, y, nr, ny;
};

// Sweeps the profile around the y axis into a grid of rows by segments + 1 vertices. The profile
// needs at least two points, as the texture's v divides by rows - 1. It runs from v = 1 at the
// first point to v = 0 at the last.
void lathe(Builder& b, const std::vector<ProfilePoint>& profile, int segments) {
    // Indices are offset by what the builder already holds.
    const auto first = static_cast<std::uint32_t>(b.m.positions.size());
    const int rows = static_cast<int>(profile.size());
    for (int i = 0; i < rows; ++i) {
        const ProfilePoint& p = profile[static_cast<size_t>(i)];
        // The last column repeats the first one's place with u = 1 instead of 0. Sharing those
        // vertices would squeeze the whole texture backwards into the final segment.
        for (int j = 0; j <= segments; ++j) {
            const float phi = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
            const float c = std::cos(phi), s = std::sin(phi);
            b.vertex({p.r * c, p.y, p.r * s}, {p.nr * c, p.ny, p.nr * s},
                     {static_cast<float>(j) / static_cast<float>(segments),
                      1 - static_cast<float>(i) / static_cast<float>(rows - 1)});
        }
    }
    const auto stride = static_cast<std::uint32_t>(segments + 1);
    for (int i = 0; i + 1 < rows; ++i)
        for (int j = 0; j < segments; ++j) {
            // With 24 segments the stride is 25, so row 1, column 2 is vertex 27 (from first) and
            // its quad is 27, 28, 53, 52.
            const std::uint32_t a =
                first + static_cast<std::uint32_t>(i) * stride + static_cast<std::uint32_t>(j);
            b.quad(a, a + 1, a + stride + 1, a + stride);
        }
}

// Quarter circles of a sphere of radius r centred at height cy, from angle t0 to t1 (0 = top).
void arc(std::vector<ProfilePoint>& out, float r, float cy, float t0, float t1, int steps) {
    // Both ends are included, giving steps + 1 points. The sine and cosine are also the unit
    // normal, as it points straight away from the arc's centre.
    for (int i = 0; i <= steps; ++i) {
        const float t = t0 + (t1 - t0) * static_cast<float>(i) / static_cast<float>(steps);
        out.push_back({r * std::sin(t), cy + r * std::cos(t), std::sin(t), std::cos(t)});
    }
}

// The disk makes its own rim vertices with a flat normal. Sharing those of a wall would shade the
// edge as if it were rounded.
void disk(Builder& b, float y, float r, float ny, int segments) {
    const glm::vec3 n(0, ny, 0);
    const std::uint32_t centre = b.vertex({0, y, 0}, n, {0.5f, 0.5f});
    const auto first = static_cast<std::uint32_t>(b.m.positions.size());
    for (int j = 0; j <= segments; ++j) {
        const float phi = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
        b.vertex({r * std::cos(phi), y, r * std::sin(phi)}, n,
                 {0.5f + 0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi)});
    }
    // The same fan serves top and bottom disks, because triangle() takes the winding from the sign
    // of ny.
    for (int j = 0; j < segments; ++j)
        b.triangle(centre, first + static_cast<std::uint32_t>(j), first + static_cast<std::uint32_t>(j) + 1);
}

Mesh box() {
    Builder b;
    // Each face: its normal and its "up" direction on the face; right = up × normal.
    const std::array<std::pair<glm::vec3, glm::vec3>, 6> faces = {{{{1, 0, 0}, {0, 1, 0}},
                                                                   {{-1, 0, 0}, {0, 1, 0}},
                                                                   {{0, 0, 1}, {0, 1, 0}},
                                                                   {{0, 0, -1}, {0, 1, 0}},
                                                                   {{0, 1, 0}, {0, 0, -1}},
                                                                   {{0, -1, 0}, {0, 0, 1}}}};
    for (const auto& face : faces) {
        const glm::vec3 n = face.first;
        const glm::vec3 v = face.second;
        const glm::vec3 u = glm::cross(v, n);
        auto corner = [&](float su, float sv) {
            // For the +x face u is (0, 0, -1), so corner(-1, -1) lies at (0.5, -0.5, 0.5) with uv
            // (0, 0).
            return b.vertex(0.5f * (n + su * u + sv * v), n, {(su + 1) / 2, (sv + 1) / 2});
        };
        // C++ leaves open which argument is evaluated first, so the vertex order may vary. The
        // quad stays right because each corner is passed by its returned index.
        b.quad(corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1));
    }
    b.m.name = "Box";
    return b.m;
}

// Segments around the axis and rings per half of the round shapes, per detail level. Counts
// stay multiples of four so that every level reaches the same extremes (the same bounds).
struct Tessellation {
    int segments, halfRings;
};
constexpr std::array<Tessellation, kPrimitiveDetailLevels> kTessellation = {
    {{24, 8}, {12, 4}, {8, 2}, {4, 1}}};

Mesh sphere(Tessellation t) {
    Builder b;
    std::vector<ProfilePoint> p;
    // The even number of steps puts a ring exactly on the equator, where the sphere reaches its
    // full radius. At 4 segments and 1 half ring the result is an octahedron of 8 triangles.
    arc(p, 0.5f, 0, 0, kPi, 2 * t.halfRings);
    lathe(b, p, t.segments);
    b.m.name = "Sphere";
    return b.m;
}

Mesh capsule(Tessellation t) {
    Builder b;
    std::vector<ProfilePoint> p;
    // The upper arc ends at y = 0.5 and the lower one starts at y = -0.5, both with radius 0.5 and
    // level normals. The strip lathe() lays between those two rows is the straight wall.
    arc(p, 0.5f, 0.5f, 0, kPi / 2, t.halfRings);
    arc(p, 0.5f, -0.5f, kPi / 2, kPi, t.halfRings);
    lathe(b, p, t.segments);
    b.m.name = "Capsule";
    return b.m;
}

Mesh cylinder(Tessellation t) {
    Builder b;
    // Two rows with level normals make the wall; the disks then close it with vertices of their
    // own.
    lathe(b, {{0.5f, 1, 1, 0}, {0.5f, -1, 1, 0}}, t.segments);
    disk(b, 1, 0.5f, 1, t.segments);
    disk(b, -1, 0.5f, -1, t.segments);
    b.m.name = "Cylinder";
    return b.m;
}

Mesh plane() {
    Builder b;
    constexpr int n = 10;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const float x = -5 + static_cast<float>(j), z = -5 + static_cast<float>(i);
            b.vertex({x, 0, z}, {0, 1, 0}, {x / 10 + 0.5f, z / 10 + 0.5f});
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // A row holds n + 1 = 11 vertices, so a + n + 1 is the next row's neighbour and a + n
            // + 2 the one diagonally across. The grid has 121 vertices and 200 triangles.
            const auto a = static_cast<std::uint32_t>(i * (n + 1) + j);
            b.quad(a, a + 1, a + n + 2, a + n + 1);
        }
    b.m.name = "Plane";
    return b.m;
}

Mesh quadMesh() {
    Builder b;
    const glm::vec3 n(0, 0, -1);
    b.quad(b.vertex({-0.5f, -0.5f, 0}, n, {0, 0}), b.vertex({0.5f, -0.5f, 0}, n, {1, 0}),
           b.vertex({0.5f, 0.5f, 0}, n, {1, 1}), b.vertex({-0.5f, 0.5f, 0}, n, {0, 1}));
    b.m.name = "Quad";
    return b.m;
}

}  // namespace

const Mesh& primitiveMesh(PrimitiveShape shape) { return primitiveMesh(shape, 0); }

// The first call builds the meshes of both tables, whatever shape it asks for. Later calls return
// references to the same static meshes, so callers can compare them by address.
const Mesh& primitiveMesh(PrimitiveShape shape, int detail) {
    using Level = std::array<Mesh, 6>;
    static const std::array<Level, kPrimitiveDetailLevels> levels = [] {
        std::array<Level, kPrimitiveDetailLevels> out;
        for (size_t i = 0; i < out.size(); ++i) {
            const Tessellation t = kTessellation[i];
            // Slots follow the numeric values of PrimitiveShape, so a change to that enum must be
            // matched here and in flat. The empty meshes hold the places of shapes kept in the
            // other table.
            out[i] = {Mesh{}, sphere(t), capsule(t), cylinder(t), Mesh{}, Mesh{}};
        }
        return out;
    }();
    static const Level flat = {box(), Mesh{}, Mesh{}, Mesh{}, plane(), quadMesh()};
    const auto i = static_cast<size_t>(shape);
    const bool round = shape == PrimitiveShape::Sphere || shape == PrimitiveShape::Capsule ||
                       shape == PrimitiveShape::Cylinder;
    // Flat shapes have one level: their few triangles are all they need at any distance.
    if (!round) return flat[i];
    // Out-of-range levels are clamped: a negative one gives the finest mesh and one that is too
    // high the coarsest.
    return levels[static_cast<size_t>(std::clamp(detail, 0, kPrimitiveDetailLevels - 1))][i];
}

}  // namespace rd
