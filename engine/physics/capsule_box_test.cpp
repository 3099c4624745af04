#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btPoolAllocator.h>

#include "engine/physics/capsule_box.h"
#include "engine/physics/physics_test_support.h"

using namespace rd;
using namespace rd::test;
using rd::phys::segmentBoxClosest;

namespace {

struct Pose {
    const char* name;
    btVector3 capsuleAt;
    btVector3 capsuleTilt;  // axis-angle, radians
    btVector3 boxTilt;
};

// Distance between the surfaces (negative: overlap) and the normal from the box, by the general
// convex test.
btScalar generalDistance(const btCapsuleShape& c, const btTransform& cp, const btBoxShape& b,
                         const btTransform& bp, btVector3& normal) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(&c, &b, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = cp;
    in.m_transformB = bp;
    struct Result : btDiscreteCollisionDetectorInterface::Result {
        btScalar depth = 1e9f;
        btVector3 normal{0, 0, 0};
        void setShapeIdentifiersA(int, int) override {}
        void setShapeIdentifiersB(int, int) override {}
        void addContactPoint(const btVector3& n, const btVector3&, btScalar d) override {
            depth = d;
            normal = n;
        }
    } r;
    gjk.getClosestPoints(in, r, nullptr);
    normal = r.normal;
    return r.depth;
}

btQuaternion tilt(const btVector3& axisAngle) {
    const btScalar a = axisAngle.length();
    return a > 0 ? btQuaternion(axisAngle / a, a) : btQuaternion::getIdentity();
}

class CapsuleBox : public ::testing::TestWithParam<Pose> {};

TEST_P(CapsuleBox, ClosestPointsAgreeWithTheGeneralConvexTest) {
    const Pose& p = GetParam();
    btCapsuleShape capsule(0.35f, 1.14f);
    btBoxShape box(btVector3(2, 0.5f, 1.5f));
    const btTransform bp(tilt(p.boxTilt), btVector3(0.3f, -0.2f, 0.1f));
    const btTransform cp(tilt(p.capsuleTilt), p.capsuleAt);
    btVector3 axis(0, capsule.getHalfHeight(), 0);
    const btTransform toBox = bp.inverseTimes(cp);
    btVector3 onSegment, onBox;
    ASSERT_TRUE(
        segmentBoxClosest(toBox * -axis, toBox * axis, box.getHalfExtentsWithoutMargin(), onSegment, onBox));
    // The box's edges are rounded by its margin.
    const btScalar ours = (onSegment - onBox).length() - box.getMargin() - capsule.getRadius();
    const btVector3 ourNormal = bp.getBasis() * (onSegment - onBox).normalized();
    btVector3 normal;
    const btScalar theirs = generalDistance(capsule, cp, box, bp, normal);
    EXPECT_NEAR(ours, theirs, 2e-3f);
    // Bullet's normal points from the capsule's partner to the capsule... or the other way
    // round; only its line matters here.
    EXPECT_GT(std::abs(ourNormal.dot(normal)), 0.999f);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, CapsuleBox,
    ::testing::Values(Pose{"StandingOnTop", {0.5f, 1.25f, 0}, {0, 0, 0}, {0, 0, 0}},
                      Pose{"StandingJustAbove", {0.5f, 1.4f, 0.2f}, {0, 0, 0}, {0, 0, 0}},
                      Pose{"SinkingALittle", {0.5f, 1.2f, 0.2f}, {0, 0, 0}, {0, 0, 0}},
                      Pose{"BesideAFace", {2.6f, 0.2f, 0}, {0, 0, 0}, {0, 0, 0}},
                      Pose{"NearAnEdge", {2.5f, 1.2f, 1.8f}, {0, 0, 0}, {0, 0, 0}},
                      Pose{"OnARamp", {0.4f, 1.4f, 0}, {0, 0, 0}, {0, 0, 0.3f}},
                      Pose{"LeaningOverACorner", {2.6f, 1.3f, -1.9f}, {0.4f, 0, 0.5f}, {0.1f, 0.6f, 0}},
                      Pose{"LyingAlongTheTop", {0, 0.75f, 0}, {0, 0, 1.5707963f}, {0, 0, 0}},
                      Pose{"FarAway", {6, 4, -5}, {0.2f, 0.3f, 0}, {0, 0.2f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The algorithm is no larger than the general convex one (checked where it is defined), which
// the dispatcher's pool of algorithms is sized to hold.
TEST(CapsuleBox, ThePoolOfAlgorithmsHoldsTheGeneralConvexOne) {
    btDefaultCollisionConfiguration config;
    EXPECT_GE(static_cast<size_t>(config.getCollisionAlgorithmPool()->getElementSize()),
              sizeof(btConvexConvexAlgorithm));
}

TEST(CapsuleBox, ACoreInsideTheBoxHasNoSeparatingDirection) {
    btVector3 onSegment, onBox;
    EXPECT_FALSE(segmentBoxClosest({0, -0.3f, 0}, {0, 2, 0}, {1, 1, 1}, onSegment, onBox));
    EXPECT_FALSE(segmentBoxClosest({-3, 0, 0}, {3, 0, 0}, {1, 1, 1}, onSegment, onBox));  // through it
    EXPECT_TRUE(segmentBoxClosest({0, 1.5f, 0}, {0, 2, 0}, {1, 1, 1}, onSegment, onBox));
}

// In a world: a standing capsule body settles on a box floor, and one dropped deep into it is
// pushed out by the general test.
TEST(CapsuleBox, ACapsuleBodyRestsOnABoxAndIsPushedOutOfOne) {
    for (float startY : {3.0f, 0.4f}) {
        Engine e;
        auto& floor = e.createObject("Floor");
        floor.transform().setPosition({0, -0.5f, 0});
        floor.addComponent<BoxCollider>().size = {20, 1, 20};
        auto& o = e.createObject("Body");
        o.transform().setPosition({0, startY, 0});
        auto& rb = o.addComponent<Rigidbody>();
        rb.freezeRotation = true;
        auto& c = o.addComponent<CapsuleCollider>();
        c.radius = 0.4f;
        c.height = 2;
        steps(e, 150);
        SCOPED_TRACE(startY);
        // The capsule's centre one half height above the floor's top, at rest.
        EXPECT_NEAR(o.transform().position().y, 1.0f, 0.05f);
        EXPECT_NEAR(rb.velocity().y, 0, 0.05f);
    }
}

}  // namespace
