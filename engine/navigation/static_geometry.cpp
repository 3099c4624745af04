/*
 * Walks a scene's object tree and turns the colliders that count as fixed level into one
 * world-space triangle set. The walk starts at the roots, filters by active state, enabled state
 * and rigid bodies, then converts each remaining collider by shape. Boxes go in directly, spheres
 * and capsules share one tessellator, and meshes are copied with their indices checked. Scale is
 * applied to dimensions and vertices first, so the matrices carry rotation and position only.
 */
#include "engine/navigation/static_geometry.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/physics.h"

namespace rd {

namespace {

// Segments round a sphere or capsule and rings from pole to equator: fine enough that the
// rasterised footprint is within a cell of the true circle at the sizes levels use.
constexpr int kSlices = 16;
constexpr int kHalfRings = 4;

// Rotates first, then translates. It holds no scale, so callers must pass sizes and offsets
// already scaled.
glm::mat4 placement(const glm::vec3& position, const glm::quat& rotation) {
    return glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
}

// A capsule along y (a sphere when straightHalf is 0), centred on the origin, faces outwards.
void addRound(nav::NavGeometry& g, float radius, float straightHalf, const glm::mat4& world) {
    // A horizontal circle of vertices: its height and its distance from the y axis.
    struct Ring {
        float y, r;
    };
    std::vector<Ring> rings;  // from the top pole (exclusive) to the bottom pole (exclusive)
    const float pi = 3.14159265f;
    // Starts at 1 because the pole is a single vertex added separately; i = 4 is the equator, at
    // full radius.
    for (int i = 1; i <= kHalfRings; ++i) {
        const float a = pi * 0.5f * static_cast<float>(i) / kHalfRings;  // from the pole
        rings.push_back({straightHalf + radius * std::cos(a), radius * std::sin(a)});
    }
    // A capsule repeats the equator at the lower end of its straight part, giving 8 rings whose
    // middle pair spans the cylinder. A sphere starts one step later, giving 7, since a second
    // equator would coincide with the first and make zero-area triangles.
    for (int i = straightHalf > 0.0f ? kHalfRings : kHalfRings + 1; i < 2 * kHalfRings; ++i) {
        const float a = pi * 0.5f * static_cast<float>(i) / kHalfRings;
        rings.push_back({-straightHalf + radius * std::cos(a), radius * std::sin(a)});
    }
    std::vector<glm::vec3> v;
    v.push_back({0.0f, straightHalf + radius, 0.0f});
    for (const Ring& ring : rings)
        for (int j = 0; j < kSlices; ++j) {
            const float phi = 2.0f * pi * static_cast<float>(j) / kSlices;
            v.push_back({ring.r * std::cos(phi), ring.y, ring.r * std::sin(phi)});
        }
    v.push_back({0.0f, -straightHalf - radius, 0.0f});
    const auto top = 0u;
    const auto bottom = static_cast<uint32_t>(v.size() - 1);
    // Skips the top pole at index 0. The modulo joins the last slice to the first, so j = 16 gives
    // the same vertex as j = 0.
    auto at = [](size_t ring, int j) { return static_cast<uint32_t>(1 + ring * kSlices + (j % kSlices)); };

    std::vector<uint32_t> idx;
    // Winding is set per triangle: its normal must point away from the capsule's axis.
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        // The cross product gives the facing for the order a, b, c; swapping two corners reverses
        // it.
        const glm::vec3 n = glm::cross(v[b] - v[a], v[c] - v[a]);
        const glm::vec3 centroid = (v[a] + v[b] + v[c]) / 3.0f;
        // The nearest point on the straight core, which for a sphere is its centre.
        const glm::vec3 axis{0.0f, std::clamp(centroid.y, -straightHalf, straightHalf), 0.0f};
        if (glm::dot(n, centroid - axis) < 0.0f) std::swap(b, c);
        idx.insert(idx.end(), {a, b, c});
    };
    // Each slice adds one triangle at either pole and two for each gap between rings: 224
    // triangles for a sphere, 256 for a capsule.
    for (int j = 0; j < kSlices; ++j) {
        tri(top, at(0, j), at(0, j + 1));
        tri(bottom, at(rings.size() - 1, j), at(rings.size() - 1, j + 1));
        for (size_t k = 0; k + 1 < rings.size(); ++k) {
            tri(at(k, j), at(k + 1, j), at(k + 1, j + 1));
            tri(at(k, j), at(k + 1, j + 1), at(k, j + 1));
        }
    }
    g.addMesh(v, idx, world);
}

void addCollider(nav::NavGeometry& g, const Collider& c) {
    const Transform& t = c.transform();
    // As the physics world does: the absolute lossy scale, then rotation and position.
    const glm::vec3 s = glm::abs(t.lossyScale());
    const glm::quat rot = t.rotation();
    const glm::vec3 pos = t.position();
    switch (c.shape()) {
        case ColliderShape::Box: {
            const auto& b = static_cast<const BoxCollider&>(c);
            g.addBox(pos + rot * (b.center * s), glm::abs(b.size) * s * 0.5f, rot);
            break;
        }
        case ColliderShape::Sphere: {
            const auto& sp = static_cast<const SphereCollider&>(c);
            // A sphere stays round under uneven scale by taking the largest axis.
            const float r = std::abs(sp.radius) * std::max({s.x, s.y, s.z});
            if (r > 0.0f) addRound(g, r, 0.0f, placement(pos + rot * (sp.center * s), rot));
            break;
        }
        case ColliderShape::Capsule: {
            const auto& cp = static_cast<const CapsuleCollider&>(c);
            const float r = std::abs(cp.radius) * std::max(s.x, s.z);
            // The height includes both caps: radius 0.5 and height 3 leave a straight half of 1. A
            // height below the diameter clamps to 0 and gives a sphere.
            const float h = std::abs(cp.height) * s.y;
            if (r > 0.0f)
                addRound(g, r, std::max(0.0f, h * 0.5f - r), placement(pos + rot * (cp.center * s), rot));
            break;
        }
        case ColliderShape::Mesh: {
            const auto& m = static_cast<const MeshCollider&>(c);
            // These checks return before anything reaches g, so a bad mesh leaves no partial
            // triangles behind.
            if (m.indices.empty() || m.indices.size() % 3 != 0) return;
            const int n = static_cast<int>(m.vertices.size());
            std::vector<uint32_t> idx;
            idx.reserve(m.indices.size());
            for (int i : m.indices) {
                if (i < 0 || i >= n) return;
                idx.push_back(static_cast<uint32_t>(i));
            }
            std::vector<glm::vec3> v;
            v.reserve(m.vertices.size());
            for (const glm::vec3& p : m.vertices) v.push_back(p * s);
            g.addMesh(v, idx, placement(pos, rot));
            break;
        }
    }
}

void gather(nav::NavGeometry& g, SceneObject& o) {
    // Skips the whole subtree, since nothing below an inactive object is active in the hierarchy.
    if (!o.activeInHierarchy()) return;
    for (Collider* c : o.getComponents<Collider>()) {
        if (!c->enabled()) continue;
        if (c->shape() != ColliderShape::Mesh && o.getComponentInParent<Rigidbody>()) continue;
        addCollider(g, *c);
    }
    for (Transform* child : o.transform().children()) gather(g, child->object());
}

}  // namespace

nav::NavGeometry gatherStaticGeometry(const Scene& scene) {
    nav::NavGeometry g;
    for (SceneObject* root : scene.roots()) gather(g, *root);
    return g;
}

}  // namespace rd
