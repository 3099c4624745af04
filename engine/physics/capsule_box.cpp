#include "engine/physics/capsule_box.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

#include <algorithm>
#include <cmath>

namespace rd::phys {

bool segmentBoxClosest(const btVector3& p0, const btVector3& p1, const btVector3& half, btVector3& onSegment,
                       btVector3& onBox) {
    // The squared distance from the box along the segment is convex and quadratic between the
    // parameters where the segment crosses a face's plane: the least of each piece's minimum.
    const btVector3 d = p1 - p0;
    btScalar cuts[8];
    int n = 0;
    cuts[n++] = 0;
    cuts[n++] = 1;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0) continue;
        for (btScalar s : {-half[k], half[k]}) {
            const btScalar t = (s - p0[k]) / d[k];
            if (t > 0 && t < 1) cuts[n++] = t;
        }
    }
    for (int i = 1; i < n; ++i)  // a handful: insertion
        for (int k = i; k > 0 && cuts[k - 1] > cuts[k]; --k) std::swap(cuts[k - 1], cuts[k]);
    btScalar bestT = 0, best = -1;
    auto distance2 = [&](btScalar t) {
        btScalar g = 0;
        for (int k = 0; k < 3; ++k) {
            const btScalar q = p0[k] + t * d[k];
            const btScalar out = std::abs(q) - half[k];
            if (out > 0) g += out * out;
        }
        return g;
    };
    for (int i = 0; i + 1 < n; ++i) {
        const btScalar a = cuts[i], b = cuts[i + 1];
        const btScalar mid = (a + b) / 2;
        // Within the piece each axis is below, inside or above the box.
        btScalar num = 0, den = 0;
        for (int k = 0; k < 3; ++k) {
            const btScalar q = p0[k] + mid * d[k];
            if (q > half[k]) {
                num -= d[k] * (p0[k] - half[k]);
                den += d[k] * d[k];
            } else if (q < -half[k]) {
                num -= d[k] * (p0[k] + half[k]);
                den += d[k] * d[k];
            }
        }
        const btScalar t = den > 0 ? std::clamp(num / den, a, b) : a;
        const btScalar g = distance2(t);
        if (best < 0 || g < best) {
            best = g;
            bestT = t;
        }
    }
    onSegment = p0 + d * bestT;
    onBox = btVector3(std::clamp(onSegment.x(), -half.x(), half.x()),
                      std::clamp(onSegment.y(), -half.y(), half.y()),
                      std::clamp(onSegment.z(), -half.z(), half.z()));
    // Too close to tell a direction: the core is in (or on) the box.
    return best > btScalar(1e-10);
}

namespace {

class CapsuleBoxAlgorithm : public btActivatingCollisionAlgorithm {
public:
    CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, bool swapped,
                        btCollisionAlgorithmCreateFunc* fallback)
        : btActivatingCollisionAlgorithm(ci, body0, body1),
          manifold_(ci.m_manifold),
          swapped_(swapped),
          fallbackFunc_(fallback) {}

    ~CapsuleBoxAlgorithm() override {
        if (fallback_) {
            fallback_->~btCollisionAlgorithm();
            m_dispatcher->freeCollisionAlgorithm(fallback_);
        }
        if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override {
        if (!manifold_) {
            manifold_ =
                m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
            ownManifold_ = true;
        }
        result->setPersistentManifold(manifold_);
        const btCollisionObjectWrapper* capWrap = swapped_ ? body1 : body0;
        const btCollisionObjectWrapper* boxWrap = swapped_ ? body0 : body1;
        const auto* capsule = static_cast<const btCapsuleShape*>(capWrap->getCollisionShape());
        const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
        const btTransform& boxPose = boxWrap->getWorldTransform();
        const btTransform& capPose = capWrap->getWorldTransform();
        btVector3 axis(0, 0, 0);
        axis[capsule->getUpAxis()] = capsule->getHalfHeight();
        const btTransform toBox = boxPose.inverseTimes(capPose);
        btVector3 onSegment, onBox;
        // The box's edges are rounded by its margin: its core box grown by a sphere of that radius.
        if (!segmentBoxClosest(toBox * -axis, toBox * axis, box->getHalfExtentsWithoutMargin(), onSegment,
                               onBox)) {
            general(body0, body1, info, result);
        } else {
            const btVector3 gap = onSegment - onBox;
            const btScalar distance = gap.length() - box->getMargin();
            const btVector3 normal = boxPose.getBasis() * gap.normalized();  // from the box to the capsule
            const btScalar depth = distance - capsule->getRadius();
            const btVector3 boxPoint = boxPose * onBox + normal * box->getMargin();
            // The point goes on the second object of the pair, the normal points from it.
            if (swapped_)
                result->addContactPoint(-normal, boxPoint + normal * distance - normal * capsule->getRadius(),
                                        depth);
            else
                result->addContactPoint(normal, boxPoint, depth);
        }
        if (ownManifold_) result->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;  // the world sweeps fast bodies itself
    }

    void getAllContactManifolds(btManifoldArray& out) override {
        if (manifold_ && ownManifold_) out.push_back(manifold_);
    }

private:
    // A core inside the box: the general test, with its penetration depth, on this manifold.
    void general(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                 const btDispatcherInfo& info, btManifoldResult* result) {
        if (!fallback_) {
            btCollisionAlgorithmConstructionInfo ci;
            ci.m_dispatcher1 = m_dispatcher;
            ci.m_manifold = manifold_;
            fallback_ = fallbackFunc_->CreateCollisionAlgorithm(ci, body0, body1);
        }
        fallback_->processCollision(body0, body1, info, result);
    }

    btPersistentManifold* manifold_;
    bool ownManifold_ = false;
    bool swapped_;
    btCollisionAlgorithmCreateFunc* fallbackFunc_;
    btCollisionAlgorithm* fallback_ = nullptr;
};

// The dispatcher hands out algorithms from a pool whose elements fit the largest of its own
// algorithms, and a larger one would overrun its element.
static_assert(sizeof(CapsuleBoxAlgorithm) <= sizeof(btConvexConvexAlgorithm));

struct CapsuleBoxCreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CapsuleBoxCreateFunc(bool swapped, btCollisionAlgorithmCreateFunc* fallback)
        : fallback_(fallback) {
        m_swapped = swapped;
    }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
        return new (mem) CapsuleBoxAlgorithm(ci, body0, body1, m_swapped, fallback_);
    }
    btCollisionAlgorithmCreateFunc* fallback_;
};

}  // namespace

std::unique_ptr<btCollisionAlgorithmCreateFunc> makeCapsuleBoxCreateFunc(
    bool swapped, btCollisionAlgorithmCreateFunc* fallback) {
    return std::make_unique<CapsuleBoxCreateFunc>(swapped, fallback);
}

}  // namespace rd::phys
