#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace rd::nav {

/// The static level geometry a navigation mesh is built from: world-space triangles (units, y up).
/// A triangle (a, b, c) faces along cross(b - a, c - a); only faces pointing up within the slope
/// limit are walkable, so solids must face outwards. The helpers below keep to that winding.
struct NavGeometry {
    std::vector<glm::vec3> vertices;  ///< world positions
    std::vector<uint32_t> indices;    ///< three per triangle, each an index into vertices

    /// Appends a closed box of 12 outward-facing triangles: centre, half extents along the box's
    /// own axes, and its rotation (a unit quaternion).
    void addBox(glm::vec3 centre, glm::vec3 halfExtents,
                glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    /// Appends a one-sided rectangle (2 triangles) facing its local +y: centre, half sizes along the
    /// local x and z axes, and its rotation. Unrotated it is a floor.
    void addQuad(glm::vec3 centre, glm::vec2 halfSize,
                 glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    /// Appends a triangle mesh given in model space, placed by `world`. A mirroring matrix
    /// (negative determinant) has its triangles rewound so they keep facing outwards.
    void addMesh(const std::vector<glm::vec3>& meshVertices, const std::vector<uint32_t>& meshIndices,
                 const glm::mat4& world);

    /// Number of triangles (indices / 3).
    size_t triangleCount() const { return indices.size() / 3; }

    /// Empty when the geometry can be built from; otherwise the first problem found
    /// (index count not a multiple of 3, an index out of range, a non-finite vertex).
    std::string validate() const;
};

}  // namespace rd::nav
