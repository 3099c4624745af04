#pragma once
// How the world decides which colliders may touch: layers, ignored pairs, and which kinds of
// bodies meet. Bullet asks the broadphase filter for each new pair of objects and the child
// filter for each pair of compound children.
#include <btBulletDynamicsCommon.h>

#include <memory>

namespace rd::phys {

class PhysicsWorld;

std::unique_ptr<btOverlapFilterCallback> makePairFilter(const PhysicsWorld& world);
/// Points Bullet's (process-wide) compound child filters at ours; objects of other worlds pass.
void installChildPairFilter();

}  // namespace rd::phys
