#include "engine/physics/pair_filter.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <bit>

#include "engine/physics/physics_world.h"

namespace rd::phys {

namespace {

// Bullet asks this for each pair of compound children (a body with several colliders), so
// that ignored pairs and layers hold per collider, not only per body.
bool childPairFilter(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* a = static_cast<const ColliderRec*>(s0->getUserPointer());
    auto* b = static_cast<const ColliderRec*>(s1->getUserPointer());
    if (!a || !b || a->world != b->world || !a->world) return true;
    return a->world->mayCollide(*a, *b);
}

// The broadphase filter group of each of our objects is the set of its colliders' layers (so
// that queries filter by layer without leaving the broadphase); which kinds of bodies meet is
// decided here instead: static and kinematic objects never meet each other.
struct PairFilter : btOverlapFilterCallback {
    explicit PairFilter(const PhysicsWorld& w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto& a = *static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto& b = *static_cast<const btCollisionObject*>(p1->m_clientObject);
        if (a.isStaticOrKinematicObject() && b.isStaticOrKinematicObject()) return false;
        return world.mayCollide(*p0, *p1);
    }
    const PhysicsWorld& world;
};

}  // namespace

std::unique_ptr<btOverlapFilterCallback> makePairFilter(const PhysicsWorld& world) {
    return std::make_unique<PairFilter>(world);
}

void installChildPairFilter() {
    gCompoundChildShapePairCallback = &childPairFilter;
    gCompoundCompoundChildShapePairCallback = &childPairFilter;
}

bool PhysicsWorld::mayCollide(const ColliderRec& a, const ColliderRec& b) const {
    if (!(layerMatrix_[a.layer] & (1u << b.layer))) return false;
    if (ignored_.empty()) return true;
    return !isIgnored(a.serial, b.serial);
}

bool PhysicsWorld::mayCollide(const btBroadphaseProxy& proxyA, const btBroadphaseProxy& proxyB) const {
    if (layerMatrixFull_ && ignored_.empty()) return true;
    const auto& a = *static_cast<const btCollisionObject*>(proxyA.m_clientObject);
    const auto& b = *static_cast<const btCollisionObject*>(proxyB.m_clientObject);
    auto ours = [](const btCollisionObject& o) {
        return o.getUserIndex() == TagStatic || o.getUserIndex() == TagBody;
    };
    if (!ours(a) || !ours(b)) return true;  // query objects
    if (ignored_.empty()) {
        // Asked for every pair of overlapping boxes each step: the proxies' groups are the sets
        // of their colliders' layers (kept so by addStatic and enterWorld, which run again
        // whenever a layer or a body's colliders change), so the records are not visited.
        const auto layersB = static_cast<std::uint32_t>(proxyB.m_collisionFilterGroup);
        for (auto m = static_cast<std::uint32_t>(proxyA.m_collisionFilterGroup); m != 0; m &= m - 1)
            if (layerMatrix_[std::countr_zero(m)] & layersB) return true;
        return false;
    }
    ColliderRec* soloA = nullptr;
    ColliderRec* soloB = nullptr;
    auto parts = [](const btCollisionObject& o, ColliderRec*& solo, ColliderRec* const*& first, size_t& n) {
        if (o.getUserIndex() == TagStatic) {
            solo = static_cast<ColliderRec*>(o.getUserPointer());
            first = &solo;
            n = 1;
            return true;
        }
        if (o.getUserIndex() == TagBody) {
            auto* body = static_cast<BodyRec*>(o.getUserPointer());
            first = body->colliders.data();
            n = body->colliders.size();
            return true;
        }
        return false;
    };
    ColliderRec* const* pa = nullptr;
    ColliderRec* const* pb = nullptr;
    size_t na = 0, nb = 0;
    if (!parts(a, soloA, pa, na) || !parts(b, soloB, pb, nb)) return true;  // query objects
    for (size_t i = 0; i < na; ++i)
        for (size_t j = 0; j < nb; ++j)
            if (mayCollide(*pa[i], *pb[j])) return true;
    return false;
}

bool PhysicsWorld::isIgnored(std::uint64_t a, std::uint64_t b) const {
    return ignored_.count({std::min(a, b), std::max(a, b)}) != 0;
}

btCollisionObject* PhysicsWorld::objectOf(const ColliderRec& c) const {
    if (c.body) return c.body->inDynamicsWorld ? c.body->rb.get() : nullptr;
    return c.solo.get();
}

void PhysicsWorld::refreshPair(btCollisionObject* a, btCollisionObject* b) {
    btBroadphaseProxy* pa = a->getBroadphaseHandle();
    btBroadphaseProxy* pb = b->getBroadphaseHandle();
    if (!pa || !pb) return;
    btOverlappingPairCache* cache = broadphase_->getOverlappingPairCache();
    cache->removeOverlappingPair(pa, pb, dispatcher_.get());
    // Re-added through the filter, with fresh contact points, if the pair may still touch.
    if (TestAabbAgainstAabb2(pa->m_aabbMin, pa->m_aabbMax, pb->m_aabbMin, pb->m_aabbMax))
        cache->addOverlappingPair(pa, pb);
}

void PhysicsWorld::ignoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    flush();
    auto key = std::make_pair(std::min(a.serial(), b.serial()), std::max(a.serial(), b.serial()));
    if (ignore)
        ignored_.insert(key);
    else
        ignored_.erase(key);
    if (a.rec_ && b.rec_) {
        btCollisionObject* oa = objectOf(*a.rec_);
        btCollisionObject* ob = objectOf(*b.rec_);
        if (oa && ob && oa != ob) refreshPair(oa, ob);
    }
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) throw SetupError("layer out of range 0..31");
    if (ignore) {
        layerMatrix_[a] &= ~(1u << b);
        layerMatrix_[b] &= ~(1u << a);
    } else {
        layerMatrix_[a] |= 1u << b;
        layerMatrix_[b] |= 1u << a;
    }
    layerMatrixFull_ = std::all_of(std::begin(layerMatrix_), std::end(layerMatrix_),
                                   [](std::uint32_t m) { return m == 0xFFFFFFFFu; });
    // Pairs found before the change are found again through the new filter.
    for (auto& b2 : bodies_)
        if (b2->inDynamicsWorld) {
            leaveWorld(*b2);
            enterWorld(*b2);
        }
    for (auto& c : colliders_)
        if (c->solo) {
            removeStatic(*c);
            addStatic(*c);
        }
}

ColliderRec* PhysicsWorld::colliderOf(const btCollisionObject* o, int childIndex,
                                      const btVector3& point) const {
    if (!o) return nullptr;
    if (o->getUserIndex() == TagStatic) return static_cast<ColliderRec*>(o->getUserPointer());
    if (o->getUserIndex() != TagBody) return nullptr;
    auto* b = static_cast<BodyRec*>(o->getUserPointer());
    const size_t n = b->colliders.size();
    if (n == 0) return nullptr;
    if (n == 1) return b->colliders[0];
    if (childIndex >= 0 && static_cast<size_t>(childIndex) < n)
        return b->colliders[static_cast<size_t>(childIndex)];
    // Swept contacts do not say which child they touch: take the child nearest the point.
    ColliderRec* best = nullptr;
    btScalar bestDistance = BT_LARGE_FLOAT;
    for (int i = 0; i < b->compound->getNumChildShapes(); ++i) {
        btVector3 lo, hi;
        btTransform pose = o->getWorldTransform() * b->compound->getChildTransform(i);
        b->compound->getChildShape(i)->getAabb(pose, lo, hi);
        btVector3 nearest = point;
        nearest.setMax(lo);
        nearest.setMin(hi);
        btScalar d = nearest.distance2(point);
        if (d < bestDistance) {
            bestDistance = d;
            best = b->colliders[static_cast<size_t>(i)];
        }
    }
    return best;
}

}  // namespace rd::phys
