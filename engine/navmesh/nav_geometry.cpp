#include "engine/navmesh/nav_geometry.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include <glm/mat3x3.hpp>

namespace rd::nav {

void NavGeometry::addBox(glm::vec3 centre, glm::vec3 halfExtents, glm::quat rotation) {
    const glm::mat3 r = glm::mat3_cast(rotation);
    // For the face along +axis i the tangents are axes i+1 and i+2, whose cross product is +axis i;
    // the face along -axis i swaps them. Corners go (-u-v, +u-v, +u+v, -u+v), wound about the normal.
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            int ui = (axis + 1) % 3;
            int vi = (axis + 2) % 3;
            if (sign < 0.0f) std::swap(ui, vi);
            glm::vec3 n(0.0f), u(0.0f), v(0.0f);
            n[axis] = sign * halfExtents[axis];
            u[ui] = halfExtents[ui];
            v[vi] = halfExtents[vi];
            const auto base = static_cast<uint32_t>(vertices.size());
            vertices.push_back(centre + r * (n - u - v));
            vertices.push_back(centre + r * (n + u - v));
            vertices.push_back(centre + r * (n + u + v));
            vertices.push_back(centre + r * (n - u + v));
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
}

void NavGeometry::addQuad(glm::vec3 centre, glm::vec2 halfSize, glm::quat rotation) {
    const glm::mat3 r = glm::mat3_cast(rotation);
    // cross(z, x) = +y, so z then x winds the quad facing up.
    const glm::vec3 u = r * glm::vec3(0.0f, 0.0f, halfSize.y);
    const glm::vec3 v = r * glm::vec3(halfSize.x, 0.0f, 0.0f);
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.push_back(centre - u - v);
    vertices.push_back(centre + u - v);
    vertices.push_back(centre + u + v);
    vertices.push_back(centre - u + v);
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void NavGeometry::addMesh(const std::vector<glm::vec3>& meshVertices,
                          const std::vector<uint32_t>& meshIndices, const glm::mat4& world) {
    const auto base = static_cast<uint32_t>(vertices.size());
    for (const glm::vec3& p : meshVertices) vertices.push_back(glm::vec3(world * glm::vec4(p, 1.0f)));
    // A bad index stays bad (and a stray trailing index stays stray) so validate() reports it
    // instead of the triangle quietly picking up another mesh's vertices.
    auto place = [&](uint32_t i) { return i < meshVertices.size() ? base + i : UINT32_MAX; };
    const bool mirrored = glm::determinant(glm::mat3(world)) < 0.0f;
    size_t i = 0;
    for (; i + 3 <= meshIndices.size(); i += 3) {
        const uint32_t a = place(meshIndices[i]);
        const uint32_t b = place(meshIndices[i + 1]);
        const uint32_t c = place(meshIndices[i + 2]);
        if (mirrored) {
            indices.insert(indices.end(), {a, c, b});
        } else {
            indices.insert(indices.end(), {a, b, c});
        }
    }
    for (; i < meshIndices.size(); ++i) indices.push_back(place(meshIndices[i]));
}

std::string NavGeometry::validate() const {
    if (indices.size() % 3 != 0) {
        return "index count " + std::to_string(indices.size()) + " is not a multiple of 3";
    }
    for (size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] >= vertices.size()) {
            return "index " + std::to_string(i) + " is " + std::to_string(indices[i]) + ", past the " +
                   std::to_string(vertices.size()) + " vertices";
        }
    }
    for (size_t i = 0; i < vertices.size(); ++i) {
        const glm::vec3& v = vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return "vertex " + std::to_string(i) + " is not finite";
        }
    }
    return {};
}

}  // namespace rd::nav
