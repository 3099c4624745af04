/*
 * Runs small scenes through the engine for a counted number of fixed steps and compares
 * velocities, positions and ray hits with values worked out by hand. Most tests follow one
 * pattern: create bodies, change them through their components or transforms, step, then read the
 * result back. Changes to forces, placements and shapes take effect in a step, so a check made
 * before stepping sees the old state. Each test creates its own Engine, and the static Physics
 * queries ask the world of the current one.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

// The expected values assume that the engine's fixed step has this length; it is not passed to the
// engine, so the two have to agree.
constexpr float kStep = 0.02f;

TEST(PhysicsBodies, GravityOnAndOff) {
    Engine e;
    auto& falling = ball(e, "Falling", {0, 10, 0}, 0.5f, true);
    auto& floating = ball(e, "Floating", {5, 10, 0}, 0.5f, false);
    steps(e, 10);
    EXPECT_NEAR(falling.getComponent<Rigidbody>()->velocity().y, -9.81f * 10 * kStep, 1e-3f);
    // Ten steps make 0.2 s, in which free fall covers about 0.196 units. The bound asks for 90% of
    // that, leaving room for how the solver integrates.
    EXPECT_LT(falling.transform().position().y, 10 - 0.5f * 9.81f * 0.2f * 0.2f * 0.9f);
    EXPECT_EQ(floating.transform().position(), glm::vec3(5, 10, 0));
    // Switched at run time, as the enemies do when they die.
    falling.getComponent<Rigidbody>()->useGravity = false;
    // Taken after the switch and before the steps: gravity stops adding speed, but what the body
    // has already gained stays, as its drag is 0.
    glm::vec3 v = falling.getComponent<Rigidbody>()->velocity();
    steps(e, 5);
    EXPECT_NEAR(glm::length(falling.getComponent<Rigidbody>()->velocity() - v), 0, 1e-4f);
}

struct ForceCase {
    ForceMode mode;
    float mass;
    glm::vec3 force;
    glm::vec3 expectedVelocity;  // after one step from rest, no gravity
};

class ForceModes : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceModes, ChangeVelocityAsDocumented) {
    Engine e;
    const ForceCase& c = GetParam();
    auto& o = ball(e, "Body", {0, 0, 0}, 0.5f, false, c.mass);
    auto& rb = *o.getComponent<Rigidbody>();
    rb.angularDrag = 0;
    rb.addForce(c.force, c.mode);
    EXPECT_EQ(rb.velocity(), glm::vec3(0.0f));  // applied by the step
    steps(e, 1);
    // The tolerance grows with the expected speed, because the cases run from 0.1 to 2400 units
    // per second and one absolute margin could not suit both ends.
    EXPECT_NEAR(glm::length(rb.velocity() - c.expectedVelocity), 0, 1e-3f * glm::length(c.expectedVelocity));
    // The step moves the body with its new velocity, not the one it started with: the 2400 case
    // travels 48 units in its first step.
    EXPECT_NEAR(o.transform().position().x, c.expectedVelocity.x * kStep, 1e-3f * c.expectedVelocity.x);
}

// With dt = 0.02 the rows work out as 10 / 2 * dt = 0.1, 10 / 2 = 5, 10 unchanged, 10 * dt = 0.2,
// and 6000 / 0.05 * dt = 2400.
INSTANTIATE_TEST_SUITE_P(Physics, ForceModes,
                         ::testing::Values(ForceCase{ForceMode::Force, 2, {10, 0, 0}, {0.1f, 0, 0}},
                                           ForceCase{ForceMode::Impulse, 2, {10, 0, 0}, {5, 0, 0}},
                                           ForceCase{ForceMode::VelocityChange, 2, {10, 0, 0}, {10, 0, 0}},
                                           ForceCase{ForceMode::Acceleration, 2, {10, 0, 0}, {0.2f, 0, 0}},
                                           // The projectile launch: 6000 for one step on 0.05 kg.
                                           ForceCase{ForceMode::Force, 0.05f, {6000, 0, 0}, {2400, 0, 0}}));

TEST(PhysicsBodies, ForcesAddUpAndSetVelocityReplaces) {
    Engine e;
    auto& rb = *ball(e, "Body", {0, 0, 0}).getComponent<Rigidbody>();
    rb.setVelocity({0, 3, 0});
    rb.addForce({0, 0, 50});
    rb.addForce({0, 0, 50});
    rb.addForce({1, 0, 0}, ForceMode::VelocityChange);
    steps(e, 1);
    // On a mass of 1 the two forces add up to 100 * 0.02 = 2 along z, the velocity change gives 1
    // along x, and the 3 along y set earlier is kept. If forces outlived their step, z would read
    // 4 after the next one.
    EXPECT_NEAR(glm::length(rb.velocity() - glm::vec3(1, 3, 2)), 0, 1e-4f);
    steps(e, 1);  // forces last one step only
    EXPECT_NEAR(glm::length(rb.velocity() - glm::vec3(1, 3, 2)), 0, 1e-4f);
}

TEST(PhysicsBodies, DragDampsEachStep) {
    Engine e;
    auto& rb = *ball(e, "Body", {0, 0, 0}).getComponent<Rigidbody>();
    rb.drag = 5;
    rb.setVelocity({10, 0, 0});
    steps(e, 1);
    // The divisor is 1.1, so 10 falls to about 9.09 and then to about 8.26: the damping compounds
    // with each step.
    EXPECT_NEAR(rb.velocity().x, 10 / (1 + 5 * kStep), 1e-3f);
    steps(e, 1);
    EXPECT_NEAR(rb.velocity().x, 10 / ((1 + 5 * kStep) * (1 + 5 * kStep)), 1e-3f);
}

TEST(PhysicsBodies, TheObjectFollowsItsBodyAndTheBodyFollowsTeleports) {
    Engine e;
    auto& o = ball(e, "Body", {0, 0, 0});
    auto& rb = *o.getComponent<Rigidbody>();
    rb.setVelocity({1, 0, 0});
    steps(e, 5);
    EXPECT_NEAR(o.transform().position().x, 5 * kStep, 1e-4f);
    // Teleported by code: the body continues from there with its velocity.
    o.transform().setPosition({10, 2, 0});
    steps(e, 1);
    // The teleport is taken in before the step simulates, so the body ends one step's travel,
    // 0.02, beyond the new place.
    EXPECT_NEAR(glm::length(o.transform().position() - glm::vec3(10 + kStep, 2, 0)), 0, 1e-4f);
    EXPECT_NEAR(rb.velocity().x, 1, 1e-4f);
    // And the world sees it there.
    auto hit = Physics::raycast({10 + kStep, 2, -5}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &o);
}

TEST(PhysicsBodies, AChildColliderMovedByCodeMovesWithinItsBody) {
    Engine e;
    auto& body = staged(e, "Body", {0, 0, 0});
    body.addComponent<Rigidbody>().isKinematic = true;
    body.addComponent<SphereCollider>();
    auto& arm = staged(e, "Arm", {0, 0, 0}, 0, &body);
    arm.addComponent<BoxCollider>();
    arm.setActive(true);
    body.setActive(true);
    // Moved once both objects are active, so the world has to shift this collider inside a body
    // that already exists.
    arm.transform().setLocalPosition({3, 0, 0});
    steps(e, 1);
    // The ray passes at x = 3, well clear of the body's own sphere at the origin, so only the
    // moved arm can be hit. The hit names the arm as the object and the parent as the body's
    // object.
    auto hit = Physics::raycast({3, 0, -5}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &arm);
    EXPECT_EQ(hit->rigidbodyObject, &body);
    // The whole body teleported: the arm goes along.
    body.transform().setPosition({0, 10, 0});
    steps(e, 1);
    hit = Physics::raycast({3, 10, -5}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &arm);
    // Nothing may stay behind at the arm's former place.
    EXPECT_FALSE(Physics::raycast({3, 0, -5}, {0, 0, 1}));
}

TEST(PhysicsBodies, AKinematicBodyFollowsItsObjectAndPushes) {
    Engine e;
    auto& pusher = staged(e, "Pusher", {-2, 0, 0});
    pusher.addComponent<Rigidbody>().isKinematic = true;
    pusher.addComponent<BoxCollider>();
    pusher.setActive(true);
    auto& pushed = ball(e, "Pushed", {0, 0, 0});
    for (int i = 0; i < 50; ++i) {
        // Fifty moves of 0.05 take the pusher from -2 to 0.5, which brings the front face of its
        // unit box to x = 1. The ball starts at 0, in its way.
        pusher.transform().translate({0.05f, 0, 0});
        steps(e, 1);
    }
    EXPECT_NEAR(pusher.transform().position().x, 0.5f, 1e-4f);  // never moved by the world
    EXPECT_GT(pushed.transform().position().x, 0.9f);           // pushed ahead of it
}

TEST(PhysicsBodies, FrozenRotationIgnoresTurningForces) {
    Engine e;
    auto& free = ball(e, "Free", {0, 0, 0});
    auto& frozen = ball(e, "Frozen", {5, 0, 0});
    frozen.getComponent<Rigidbody>()->freezeRotation = true;
    // Pushing along z at a point 0.5 off centre along x gives a torque about y. The frozen body
    // must drop the turning part yet keep the full linear part, 10 / 1 = 10.
    for (auto* o : {&free, &frozen})
        o->getComponent<Rigidbody>()->addForceAtPosition(
            {0, 0, 10}, o->transform().position() + glm::vec3(0.5f, 0, 0), ForceMode::Impulse);
    steps(e, 10);
    EXPECT_GT(glm::length(free.getComponent<Rigidbody>()->angularVelocity()), 1);
    EXPECT_EQ(frozen.transform().rotation(), glm::quat(1, 0, 0, 0));
    EXPECT_NEAR(frozen.getComponent<Rigidbody>()->velocity().z, 10, 1e-3f);
}

TEST(PhysicsBodies, ACapsuleCanChangeHeightWhileStanding) {
    Engine e;
    staticBox(e, "Floor", {0, -0.5f, 0}, {10, 1, 10});
    auto& o = staged(e, "Player", {0, 1.5f, 0});
    o.addComponent<Rigidbody>().freezeRotation = true;
    auto& capsule = o.addComponent<CapsuleCollider>();
    o.setActive(true);
    steps(e, 100);
    // The default capsule is 2 high, so its centre rests 1 above the floor's top at y = 0.
    EXPECT_NEAR(o.transform().position().y, 1, 0.05f);
    // The shape shrinks about its centre, which leaves the capsule hanging half a unit above the
    // floor. It has to fall again and settle with its centre at 0.5 and its top at 1, where the
    // ray from above meets it.
    capsule.height = 1;
    steps(e, 100);
    EXPECT_NEAR(o.transform().position().y, 0.5f, 0.05f);
    auto hit = Physics::raycast({0, 3, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &o);
    EXPECT_NEAR(hit->point.y, 1, 0.05f);
}

// A body that code moves every step (as an agent does) has its collider looked at through a
// short cut: changes to the collider's layer or shape must still be seen at the next step.
TEST(PhysicsBodies, ABodyMovedByCodeTakesColliderLayerAndShapeChangesAtTheNextStep) {
    Engine e;
    auto& o = ball(e, "Mover", {0, 0, 0}, 0.5f);
    auto& sphere = *o.getComponent<SphereCollider>();
    float x = 0;
    // Moves the object before every step, so the body is placed by code each time. x lives outside
    // the lambda so that top() can aim its ray at the current place.
    const auto walk = [&](int n) {
        for (int i = 0; i < n; ++i) {
            o.transform().setPosition({x += 0.05f, 0, 0});
            steps(e, 1);
        }
    };
    const auto top = [&] {
        // The mask holds layer 0 alone. A miss gives -1, a height that no hit on this sphere can
        // have.
        auto hit = Physics::raycast({x, 5, 0}, {0, -1, 0}, 10, 1u << 0);
        return hit ? hit->point.y : -1.0f;
    };
    walk(5);
    EXPECT_NEAR(top(), 0.5f, 1e-3f);
    sphere.radius = 0.8f;
    walk(1);
    EXPECT_NEAR(top(), 0.8f, 1e-3f);
    o.setLayer(9);
    walk(1);
    EXPECT_EQ(top(), -1.0f) << "off the ray's layers";
    o.setLayer(0);
    // Back on layer 0 the sphere is seen again, still with the radius of 0.8 set before it left.
    walk(1);
    EXPECT_NEAR(top(), 0.8f, 1e-3f);
}

TEST(PhysicsBodies, DisablingTheBodyLeavesItsCollidersStaticWithTheirVelocityKept) {
    Engine e;
    auto& o = ball(e, "Body", {0, 0, 0});
    auto& rb = *o.getComponent<Rigidbody>();
    rb.setVelocity({1, 0, 0});
    rb.setEnabled(false);
    steps(e, 5);
    // Without an enabled Rigidbody the collider stays in the world as static geometry, so the
    // velocity of 1 must not move the object.
    EXPECT_EQ(o.transform().position(), glm::vec3(0.0f));
    EXPECT_TRUE(o.getComponent<SphereCollider>()->inWorld());
    EXPECT_FALSE(o.getComponent<SphereCollider>()->attachedRigidbody());
    rb.setEnabled(true);
    // The collider is attached again as soon as the body is enabled, with no step in between.
    EXPECT_EQ(o.getComponent<SphereCollider>()->attachedRigidbody(), &rb);
    steps(e, 5);
    // No velocity is set again: the 0.1 units covered come from the one kept while the body was
    // out of the world.
    EXPECT_NEAR(o.transform().position().x, 5 * kStep, 1e-4f);
}

}  // namespace

// The step keeps what it reads of each body in a packed list beside the bodies: a body leaving
// the middle of it moves another into its slot, which must keep its pending forces, its
// teleports by code and its settings.
TEST(PhysicsBodies, BodiesKeepTheirStateWhenOthersLeave) {
    Engine e;
    auto& first = ball(e, "First", {0, 0, 0});
    auto& middle = ball(e, "Middle", {5, 0, 0});
    auto& last = ball(e, "Last", {10, 0, 0});
    steps(e, 1);
    auto& rb = *last.getComponent<Rigidbody>();
    rb.addForce({2, 0, 0}, ForceMode::VelocityChange);  // pending when the others leave
    // The others leave in two ways, one deactivated and one destroyed, while the last body's force
    // is still waiting for a step.
    first.setActive(false);
    e.destroy(middle);
    steps(e, 1);
    EXPECT_NEAR(rb.velocity().x, 2, 1e-4f);
    EXPECT_NEAR(last.transform().position().x, 10 + 2 * kStep, 1e-4f);
    last.transform().setPosition({0, 20, 0});  // a teleport by code
    rb.isKinematic = true;
    steps(e, 2);
    // Compared exactly: a kinematic body stays where code put its object, even though it was
    // moving at 2 units per second before.
    EXPECT_EQ(last.transform().position(), glm::vec3(0, 20, 0));
    rb.isKinematic = false;
    first.setActive(true);  // back in, after the one that took its slot
    auto& back = *first.getComponent<Rigidbody>();
    back.addForce({0, 3, 0}, ForceMode::VelocityChange);
    steps(e, 1);
    EXPECT_NEAR(back.velocity().y, 3, 1e-4f);
    // Returning after the list was reshuffled, the body must get its own force and move its own
    // object: 3 * 0.02 = 0.06 up from the origin.
    EXPECT_NEAR(first.transform().position().y, 3 * kStep, 1e-4f);
}
