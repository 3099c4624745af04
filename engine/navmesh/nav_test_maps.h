#pragma once

// Small levels shared by the navigation tests and benchmark.

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/navmesh/nav_geometry.h"

namespace rd::nav::testmaps {

/// An axis-aligned wall footprint on the ground: x and z ranges.
struct Footprint {
    float x0, x1, z0, z1;
};

/// Ground of 24 x 16 (x in [-12, 12], z in [-8, 8]) crossed by three walls 2 high that leave a gap
/// at alternate ends, so a walk from x = -10 to x = 10 zigzags round all three; and a closed room
/// (walls all round, floor inside) at x in [7.5, 11.5], z in [-7.5, -3.5].
inline NavGeometry slalom() {
    NavGeometry g;
    g.addQuad({0.0f, 0.0f, 0.0f}, {12.0f, 8.0f});
    g.addBox({-6.0f, 1.0f, -2.0f}, {0.25f, 1.0f, 6.0f});  // z in [-8, 4], gap above
    g.addBox({0.0f, 1.0f, 2.0f}, {0.25f, 1.0f, 6.0f});    // z in [-4, 8], gap below
    g.addBox({6.0f, 1.0f, -2.0f}, {0.25f, 1.0f, 6.0f});   // z in [-8, 4], gap above
    const glm::vec3 room{9.5f, 1.0f, -5.5f};
    g.addBox(room + glm::vec3(0.0f, 0.0f, -1.9f), {2.0f, 1.0f, 0.1f});
    g.addBox(room + glm::vec3(0.0f, 0.0f, 1.9f), {2.0f, 1.0f, 0.1f});
    g.addBox(room + glm::vec3(-1.9f, 0.0f, 0.0f), {0.1f, 1.0f, 2.0f});
    g.addBox(room + glm::vec3(1.9f, 0.0f, 0.0f), {0.1f, 1.0f, 2.0f});
    return g;
}

/// The three slalom walls' footprints.
inline std::vector<Footprint> slalomWalls() {
    return {{-6.25f, -5.75f, -8.0f, 4.0f}, {-0.25f, 0.25f, -4.0f, 8.0f}, {5.75f, 6.25f, -8.0f, 4.0f}};
}

/// The middle of the slalom's closed room.
inline glm::vec3 slalomRoomCentre() { return {9.5f, 0.0f, -5.5f}; }

/// Horizontal distance from p to the nearest footprint (0 inside one).
inline float distanceToWalls(glm::vec3 p, const std::vector<Footprint>& walls) {
    float best = INFINITY;
    for (const Footprint& w : walls) {
        const float dx = std::max({w.x0 - p.x, 0.0f, p.x - w.x1});
        const float dz = std::max({w.z0 - p.z, 0.0f, p.z - w.z1});
        best = std::min(best, std::sqrt(dx * dx + dz * dz));
    }
    return best;
}

/// Total length of a polyline.
inline float length(const std::vector<glm::vec3>& points) {
    float total = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) total += glm::distance(points[i - 1], points[i]);
    return total;
}

/// A map of the size the game's levels have: ground of 100 x 100 with `boxes` crates and pillars
/// on a jittered grid (deterministic), some rotated, of sizes from 1 to 3 units and heights from
/// 1 to 4.
inline NavGeometry arena(int boxes = 400) {
    NavGeometry g;
    g.addQuad({0.0f, 0.0f, 0.0f}, {50.0f, 50.0f});
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(boxes))));
    const float pitch = 96.0f / static_cast<float>(side);
    unsigned state = 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < boxes; ++i) {
        const float cx =
            -48.0f + pitch * (static_cast<float>(i % side) + 0.5f) + (next() - 0.5f) * pitch * 0.3f;
        const float cz =
            -48.0f + pitch * (static_cast<float>(i / side) + 0.5f) + (next() - 0.5f) * pitch * 0.3f;
        const glm::vec3 half{0.5f + next(), 0.5f + 1.5f * next(), 0.5f + next()};
        const float yaw = next() < 0.3f ? next() * 3.14159f : 0.0f;
        g.addBox({cx, half.y, cz}, half, glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)));
    }
    return g;
}

}  // namespace rd::nav::testmaps
