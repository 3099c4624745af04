#pragma once
// Contacts between a capsule and a box worked out directly: the closest points of the capsule's
// core segment and the box. Characters are capsules and levels are boxes, so this pair is most
// of a step's narrow phase; the general convex test costs several times as much for it.
#include <btBulletDynamicsCommon.h>

#include <memory>

namespace rd::phys {

/// Closest points of a segment and a solid box centred at the origin with half extents `half`
/// (everything in the box's frame). Returns false when the segment touches or enters the box
/// (no separating direction); otherwise `onSegment` and `onBox` are the closest points.
bool segmentBoxClosest(const btVector3& p0, const btVector3& p1, const btVector3& half, btVector3& onSegment,
                       btVector3& onBox);

/// The create function of the capsule-box algorithm, `swapped` for the box-capsule order.
/// `fallback` (the general convex one) handles a capsule whose core reaches into the box.
std::unique_ptr<btCollisionAlgorithmCreateFunc> makeCapsuleBoxCreateFunc(
    bool swapped, btCollisionAlgorithmCreateFunc* fallback);

}  // namespace rd::phys
