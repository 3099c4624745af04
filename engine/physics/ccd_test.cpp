#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

// The launch every weapon uses: a 0.05 kg projectile pushed by 6000 for one step (2,400 units
// per second, 48 units a step), from some distance and angle toward a thin target.
struct Shot {
    const char* target;  // "Wall": 0.3 thick; "Capsule": a standing body of radius 0.4
    float distance;      // from the target's centre
    float yawDegrees;    // of the approach
    float lateral;       // offset across the line of flight, at the target
    float height;        // of the aim point above the target's centre
};

class FastProjectile : public ::testing::TestWithParam<Shot> {};

TEST_P(FastProjectile, NeverPassesThrough) {
    const Shot& s = GetParam();
    Engine e;
    staticBox(e, "Floor", {0, -0.5f, 0}, {400, 1, 400});
    SceneObject* target;
    if (std::string(s.target) == "Wall") {
        target = &staticBox(e, "Wall", {0, 1.5f, 0}, {6, 3, 0.3f});
    } else {
        target = &staged(e, "Capsule", {0, 1, 0});
        auto& body = target->addComponent<Rigidbody>();
        body.freezeRotation = true;
        body.mass = 70;  // a character
        auto& c = target->addComponent<CapsuleCollider>();
        c.radius = 0.4f;
        target->setActive(true);
        steps(e, 5);  // settled on the floor
    }
    const float yaw = glm::radians(s.yawDegrees);
    const glm::vec3 dir(std::sin(yaw), 0, std::cos(yaw));
    const glm::vec3 across(dir.z, 0, -dir.x);
    const glm::vec3 aim = glm::vec3(0, target->transform().position().y + s.height, 0) + across * s.lateral;
    auto& shot = staged(e, "Bullet", aim - dir * s.distance);
    auto& rb = shot.addComponent<Rigidbody>();
    rb.mass = 0.05f;
    shot.addComponent<SphereCollider>().radius = 0.05f;
    auto& rec = shot.addComponent<Recorder>();
    rec.onEnter = [](Recorder& self, const Collision&) { self.object().setActive(false); };
    shot.setActive(true);
    rb.setVelocity({0, 0, 0});
    rb.addForce(dir * 6000.0f);
    contactLog().clear();

    steps(e, static_cast<int>(s.distance / 48) + 3);
    ASSERT_EQ(rec.enters, 1);
    EXPECT_EQ(rec.last.object, target);
    // Stopped where it struck: on the near side of the target, on its line of flight.
    glm::vec3 at = shot.transform().position();
    glm::vec3 fromTarget = at - target->transform().position();
    if (std::string(s.target) == "Wall") {
        EXPECT_LT(fromTarget.z, -0.15f + 0.01f);
    } else {
        EXPECT_LT(glm::dot(fromTarget, dir), 0);
        EXPECT_GT(glm::length(glm::vec2(fromTarget.x, fromTarget.z)), 0.4f - 0.02f);
    }
    glm::vec3 offLine = (at - aim) - dir * glm::dot(at - aim, dir);
    EXPECT_LT(glm::length(offLine), 0.1f);
}

std::vector<Shot> shots() {
    std::vector<Shot> v;
    for (const char* target : {"Wall", "Capsule"})
        for (float distance : {1.0f, 7.3f, 24.1f, 49.9f, 96.5f})
            for (float yaw : {0.0f, 17.0f, -41.0f, 63.0f})
                for (float lateral : {0.0f, 0.27f})
                    v.push_back(
                        {target, distance, yaw, lateral, std::string(target) == "Wall" ? 0.4f : 0.3f});
    return v;
}

std::string shotName(const ::testing::TestParamInfo<Shot>& info) {
    const Shot& s = info.param;
    auto n = [](float f) { return std::to_string(static_cast<int>(std::lround(std::abs(f) * 10))); };
    return std::string(s.target) + "_d" + n(s.distance) + "_yaw" + (s.yawDegrees < 0 ? "m" : "") +
           n(s.yawDegrees) + "_off" + n(s.lateral);
}

INSTANTIATE_TEST_SUITE_P(Physics, FastProjectile, ::testing::ValuesIn(shots()), shotName);

TEST(PhysicsFastBodies, AnIgnoredPairIsNotSweptAgainst) {
    Engine e;
    auto& wall = staticBox(e, "Wall", {0, 0, 10}, {6, 3, 0.3f});
    auto& shot = ball(e, "Bullet", {0, 0, 0}, 0.05f, false, 0.05f);
    Physics::ignoreCollision(*wall.getComponent<Collider>(), *shot.getComponent<Collider>());
    shot.getComponent<Rigidbody>()->addForce({0, 0, 6000});
    steps(e, 2);
    EXPECT_GT(shot.transform().position().z, 20);
}

}  // namespace
