// Ray and sphere queries against the colliders in the world, filtered by layer per collider.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

#include "engine/physics/bt_convert.h"
#include "engine/physics/physics_world.h"

namespace rd::phys {

namespace {

// Layers of the colliders behind an object: its broadphase filter group (see PairFilter), so
// that the broadphase walk of a long ray reads nothing else.
std::uint32_t layerBits(const btBroadphaseProxy& p) {
    return static_cast<std::uint32_t>(p.m_collisionFilterGroup);
}

bool onMask(const ColliderRec& c, std::uint32_t mask) { return (mask >> c.layer) & 1u; }

struct ClosestRay : btCollisionWorld::RayResultCallback {
    ClosestRay(const PhysicsWorld& w, const btVector3& f, const btVector3& t, std::uint32_t m)
        : world(w), from(f), to(t), mask(m) {
        // Closed level meshes are not hit from inside, like convex colliders.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return (layerBits(*proxy) & mask) != 0; }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        // For a body of several colliders the "triangle index" is the compound child.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        btVector3 point = from.lerp(to, r.m_hitFraction);
        ColliderRec* c = world.colliderOf(r.m_collisionObject, child, point);
        if (!c || !onMask(*c, mask)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        hit = c;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    const PhysicsWorld& world;
    btVector3 from, to;
    std::uint32_t mask;
    ColliderRec* hit = nullptr;
    btVector3 normal{0, 0, 0};
};

struct Touching : btCollisionWorld::ContactResultCallback {
    Touching(const PhysicsWorld& w, const btCollisionObject& q, std::uint32_t m)
        : world(w), query(q), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return (layerBits(*proxy) & mask) != 0; }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == &query ? w1 : w0;
        // A compound child's wrapper carries the child's shape, which knows its collider.
        auto* c = static_cast<ColliderRec*>(other->getCollisionShape()->getUserPointer());
        if (!c) c = world.colliderOf(other->getCollisionObject(), other->m_index, cp.getPositionWorldOnB());
        if (c && c->world == &world && onMask(*c, mask)) found.push_back(c);
        return 0;
    }
    const PhysicsWorld& world;
    const btCollisionObject& query;
    std::uint32_t mask;
    std::vector<ColliderRec*> found;
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(const glm::vec3& from, const glm::vec3& to,
                                                std::uint32_t mask) {
    const btVector3 f = toBt(from), t = toBt(to);
    if (mask == 0 || f.distance2(t) < 1e-12f) return std::nullopt;
    flush();
    ClosestRay cb(*this, f, t, mask);
    world_->rayTest(f, t, cb);
    if (!cb.hit) return std::nullopt;
    RaycastHit hit;
    hit.point = toGlm(f.lerp(t, cb.m_closestHitFraction));
    hit.normal = glm::normalize(toGlm(cb.normal));
    hit.distance = cb.m_closestHitFraction * f.distance(t);
    hit.collider = cb.hit->comp;
    hit.object = &hit.collider->object();
    if (cb.hit->body) {
        hit.rigidbody = cb.hit->body->comp;
        hit.rigidbodyObject = &hit.rigidbody->object();
    }
    return hit;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const glm::vec3& center, float radius,
                                                   std::uint32_t mask) {
    std::vector<Collider*> out;
    if (mask == 0 || !(radius >= 0)) return out;
    flush();
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    Touching cb(*this, query, mask);
    world_->contactTest(&query, cb);
    std::sort(cb.found.begin(), cb.found.end(),
              [](ColliderRec* a, ColliderRec* b) { return a->serial < b->serial; });
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    out.reserve(cb.found.size());
    for (ColliderRec* c : cb.found) out.push_back(c->comp);
    return out;
}

}  // namespace rd::phys
