/*
 * Builds Bullet collision shapes from collider components. shapeParamsOf condenses a component and
 * its object's scale into a value that can be compared with the one last built from, and
 * buildShape makes the shape from that value. Mesh vertices and indices are not part of the value,
 * so buildShape reads them from the component itself. Placement stays out of the shape:
 * shapeWorldPose works it out from the transform and the centre kept at build time.
 */
#include "engine/physics/shapes.h"

#include <algorithm>
#include <string>

#include "engine/log.h"
#include "engine/physics/bt_convert.h"

namespace rd::phys {

namespace {
// Bullet's default margin, smaller for small shapes so that they keep their size.
float marginFor(float smallestHalfExtent) { return std::min(0.04f, smallestHalfExtent * 0.25f); }
}  // namespace

// Only an address is returned and nothing is read through it. The casts rely on shape() naming the
// component's real class.
const void* shapeFieldsOf(const Collider& c) {
    switch (c.shape()) {
        case ColliderShape::Box:
            return &static_cast<const BoxCollider&>(c).center;
        case ColliderShape::Sphere:
            return &static_cast<const SphereCollider&>(c).center;
        case ColliderShape::Capsule:
            return &static_cast<const CapsuleCollider&>(c).center;
        case ColliderShape::Mesh:
            return &static_cast<const MeshCollider&>(c).vertices;
    }
    return &c;
}

ShapeParams shapeParamsOf(ColliderShape kind, const Collider& c, const glm::vec3& scale) {
    ShapeParams p;
    p.kind = kind;
    // A scale of (-2, 1, 1) gives the same parameters as (2, 1, 1), so a change of sign alone asks
    // for no rebuild.
    p.scale = glm::abs(scale);
    switch (p.kind) {
        case ColliderShape::Box: {
            auto& b = static_cast<const BoxCollider&>(c);
            p.center = b.center;
            p.dims = b.size;
            break;
        }
        case ColliderShape::Sphere: {
            auto& s = static_cast<const SphereCollider&>(c);
            p.center = s.center;
            p.dims = {s.radius, 0, 0};
            break;
        }
        case ColliderShape::Capsule: {
            auto& s = static_cast<const CapsuleCollider&>(c);
            p.center = s.center;
            p.dims = {s.radius, s.height, 0};
            break;
        }
        case ColliderShape::Mesh: {
            auto& m = static_cast<const MeshCollider&>(c);
            // The revision and the two counts stand for the mesh data: an edit that keeps both
            // counts shows only through the revision.
            p.revision = m.revision();
            p.dims = {static_cast<float>(m.vertices.size()), static_cast<float>(m.indices.size()), 0};
            break;
        }
    }
    return p;
}

btTransform shapeWorldPose(const ColliderRec& c) {
    const Transform& t = c.comp->transform();
    // transformPoint applies the object's scale to the centre. The pose itself holds only position
    // and rotation, since the shape already has the scale in it.
    return toBt(t.transformPoint(c.center), t.rotation());
}

void buildShape(ColliderRec& rec, const ShapeParams& p) {
    // The triangle shape points into the mesh without owning it, so the shape is released first. A
    // mesh case that returns early then leaves both null.
    rec.shape.reset();
    rec.mesh.reset();
    rec.innerRadius = 0;
    rec.center = p.kind == ColliderShape::Mesh ? glm::vec3(0.0f) : p.center;
    const glm::vec3 s = p.scale;
    switch (p.kind) {
        case ColliderShape::Box: {
            // Size (2, -1, 0) at scale 1 gives half extents (1, 0.5, 0.0001): signs are dropped
            // and a flat box keeps some thickness.
            glm::vec3 half = glm::max(glm::abs(p.dims) * s * 0.5f, glm::vec3(1e-4f));
            auto box = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
            float smallest = std::min({half.x, half.y, half.z});
            // A smallest half extent of 0.1 gives a margin of 0.025; from 0.16 up it is 0.04.
            box->setMargin(marginFor(smallest));
            rec.innerRadius = smallest;
            rec.shape = std::move(box);
            break;
        }
        case ColliderShape::Sphere: {
            // A sphere cannot be stretched, so the largest axis counts: radius 0.5 at scale (1, 3,
            // 2) becomes 1.5.
            float r = std::max(std::abs(p.dims.x) * std::max({s.x, s.y, s.z}), 1e-4f);
            rec.shape = std::make_unique<btSphereShape>(r);
            rec.innerRadius = r;
            break;
        }
        case ColliderShape::Capsule: {
            // The capsule stands along y. Radius 0.5 and height 2 at scale (1, 2, 1) give r = 0.5,
            // h = 4 and a straight part of 3; a height below 2r leaves just a sphere.
            float r = std::max(std::abs(p.dims.x) * std::max(s.x, s.z), 1e-4f);
            float h = std::abs(p.dims.y) * s.y;
            // Bullet's height is the straight part between the two half spheres.
            rec.shape = std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2 * r));
            rec.innerRadius = r;
            break;
        }
        case ColliderShape::Mesh: {
            auto& m = static_cast<const MeshCollider&>(*rec.comp);
            if (m.indices.size() % 3 != 0) {
                Log::error("MeshCollider on " + m.object().path() + ": " + std::to_string(m.indices.size()) +
                           " indices is not a whole number of triangles");
                return;
            }
            const int n = static_cast<int>(m.vertices.size());
            // All indices are checked before any triangle is made, because the loop below reads
            // vertices without a check.
            for (int i : m.indices)
                if (i < 0 || i >= n) {
                    Log::error("MeshCollider on " + m.object().path() + ": index " + std::to_string(i) +
                               " outside 0.." + std::to_string(n - 1));
                    return;
                }
            if (m.indices.empty()) return;
            auto mesh = std::make_unique<btTriangleMesh>(true, false);
            for (size_t i = 0; i < m.indices.size(); i += 3) {
                auto v = [&](size_t k) {
                    glm::vec3 q = m.vertices[static_cast<size_t>(m.indices[i + k])] * s;
                    return btVector3(q.x, q.y, q.z);
                };
                // The last argument turns off the search for duplicate vertices, so shared corners
                // are stored again.
                mesh->addTriangle(v(0), v(1), v(2), false);
            }
            // The shape keeps this raw pointer; moving the unique_ptr into the record does not
            // change the address.
            rec.shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            rec.mesh = std::move(mesh);
            break;
        }
    }
    // The shape carries the record's address, so the record must stay where it is while the shape
    // is in use.
    if (rec.shape) rec.shape->setUserPointer(&rec);
}

}  // namespace rd::phys
