// BulletDamage, DetachChildrenAndDestroy, ExampleCameraShake and KnifeDamageReceiver.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/tween.h"
#include "weapons/BulletDamage.h"
#include "weapons/DetachChildrenAndDestroy.h"
#include "weapons/ExampleCameraShake.h"
#include "weapons/KnifeDamageReceiver.h"
#include "weapons/weapons_test_support.h"

using namespace weapons_test;

namespace {

// Fires one projectile along +z from height 1. At 40 units a second it covers 0.667 a frame, so it
// reaches the front of a unit wall at z = 3 (face at 2.5, less the radius 0.1) in about four
// frames, well inside the ten that the tests run.
struct Projectile : ::testing::Test {
    World w;
    rd::SceneObject* hitFx = nullptr;
    rd::SceneObject* missFx = nullptr;
    // Fills hitFx and missFx, which copiesNamed relies on to leave the prototypes out, so call
    // this first. The damage is left at the component's default.
    rd::SceneObject& shot(glm::vec3 velocity = {0, 0, 40}) {
        hitFx = &w.prototype("HitFx");
        missFx = &w.prototype("MissFx");
        auto& o = w.e->createObject("Shot");
        o.transform().setPosition({0, 1, 0});
        auto& body = o.addComponent<rd::Rigidbody>();
        // Without this the shot would drop below the straight line on which the walls are placed.
        body.useGravity = false;
        body.setVelocity(velocity);
        o.addComponent<rd::SphereCollider>().radius = 0.1f;
        auto& d = o.addComponent<BulletDamage>();
        d.effect.prototype = rd::Ref<rd::SceneObject>(hitFx);
        d.effect_untagged.prototype = rd::Ref<rd::SceneObject>(missFx);
        return o;
    }
    // Looks at scene roots only, so a copy parented to another object is not counted. Copies are
    // found by the prototype's own name, such as "HitFx prototype", and objects already marked
    // destroyed are left out.
    int copiesNamed(const std::string& name) {
        int n = 0;
        for (auto* s : w.e->loadedScenes())
            for (auto* r : s->roots())
                if (r->name() == name && r != hitFx && r != missFx && !r->isDestroyed()) ++n;
        return n;
    }
};

TEST_F(Projectile, AnEnemyGetsApplyDamageAndTheEnemyEffectForThreeSeconds) {
    auto& enemy = w.wall("Enemy", "Enemy", {0, 1, 3});
    // The Ref turns false once the object is destroyed, where a plain reference would dangle.
    rd::Ref<rd::SceneObject> s(&shot());
    w.frames(10);
    EXPECT_FALSE(s) << "destroyed at the hit";
    auto& hits = enemy.requireComponent<Recorder>().hits;
    // Exactly one message: the hit must not be reported again in the remaining frames.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].message, "ApplyDamage");
    EXPECT_EQ(hits[0].value, 50);
    EXPECT_EQ(copiesNamed("HitFx prototype"), 1);
    EXPECT_EQ(copiesNamed("MissFx prototype"), 0);
    // 186 frames, just over the three seconds the effect lives.
    w.run(3.1f);
    EXPECT_EQ(copiesNamed("HitFx prototype"), 0);
}

TEST_F(Projectile, AnyOtherObjectGetsNothingButTheUntaggedEffect) {
    auto& wall = w.wall("Wall", "Untagged", {0, 1, 3});
    rd::Ref<rd::SceneObject> s(&shot());
    w.frames(10);
    EXPECT_FALSE(s);
    EXPECT_TRUE(wall.requireComponent<Recorder>().hits.empty());
    EXPECT_EQ(copiesNamed("MissFx prototype"), 1);
}

// Both boxes stand in the line of flight. After 30 frames the shot has gone 20 units, well past z
// = 4, so being alive then means that it passed through both.
TEST_F(Projectile, ParticlesAndBulletsDoNotStopItAndUnspentItIsGoneAfterSixSeconds) {
    auto& a = w.wall("Puff", "Particle", {0, 1, 2});
    auto& b = w.wall("Other", "Bullet", {0, 1, 4});
    rd::Ref<rd::SceneObject> s(&shot());
    w.frames(30);
    EXPECT_TRUE(s);
    EXPECT_TRUE(a.requireComponent<Recorder>().hits.empty());
    EXPECT_TRUE(b.requireComponent<Recorder>().hits.empty());
    // Brings the total to 354 frames, or 5.9 s. The 12 frames of the next run take it to 6.1 s, so
    // the end of its life falls between the two checks.
    w.run(5.4f);
    EXPECT_TRUE(s);
    w.run(0.2f);
    EXPECT_FALSE(s);
    // Running out of time leaves no effect of either kind.
    EXPECT_EQ(copiesNamed("HitFx prototype") + copiesNamed("MissFx prototype"), 0);
}

TEST_F(Projectile, ItIgnoresItsOwner) {
    // Tagged Enemy, so it would receive ApplyDamage if the owner were not skipped.
    auto& owner = w.wall("Owner", "Enemy", {0, 1, 2});
    auto& s = shot();
    // Set before a frame has run, so the shot knows its owner before it can touch anything.
    s.requireComponent<BulletDamage>().Owner = rd::Ref<rd::SceneObject>(&owner);
    w.frames(10);
    EXPECT_TRUE(owner.requireComponent<Recorder>().hits.empty());
}

TEST(DetachChildrenAndDestroy, HandsItsChildrenToItsParentKeepingTheirPlace) {
    World w;
    auto& parent = w.e->createObject("Parent");
    parent.transform().setPosition({5, 0, 0});
    auto& fx = w.e->createObject("Fx", &parent);
    fx.transform().setLocalPosition({0, 2, 0});
    auto& a = w.e->createObject("A", &fx);
    auto& b = w.e->createObject("B", &fx);
    a.transform().setLocalPosition({1, 0, 0});
    fx.addComponent<DetachChildrenAndDestroy>();
    rd::Ref<rd::SceneObject> gone(&fx);
    w.frames(1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(a.transform().parent(), &parent.transform());
    EXPECT_EQ(b.transform().parent(), &parent.transform());
    // Parent (5, 0, 0) plus Fx (0, 2, 0) plus A (1, 0, 0) gives (6, 2, 0). Keeping the local
    // position instead would give (6, 0, 0).
    EXPECT_EQ(a.transform().position(), glm::vec3(6, 2, 0));
    // The children also keep their order under the new parent.
    EXPECT_LT(a.transform().siblingIndex(), b.transform().siblingIndex());
}

// With no parent to hand over to, the child's parent becomes null. It must be detached before Fx
// is destroyed, or it would go with it.
TEST(DetachChildrenAndDestroy, AtTheRootItsChildrenBecomeRoots) {
    World w;
    auto& fx = w.e->createObject("Fx");
    fx.transform().setPosition({0, 3, 0});
    auto& a = w.e->createObject("A", &fx);
    fx.addComponent<DetachChildrenAndDestroy>();
    w.frames(1);
    EXPECT_EQ(a.transform().parent(), nullptr);
    EXPECT_EQ(a.transform().position(), glm::vec3(0, 3, 0));
}

TEST(ExampleCameraShake, TwoEndlessShakesAboutUpAndRight) {
    World w;
    auto& cam = w.e->createObject("Camera");
    cam.addComponent<ExampleCameraShake>();
    w.frames(1);
    EXPECT_EQ(rd::Tween::countOn(cam), 2);
    // Shake curve: the full angle at a quarter of the duration, back at the end. The turn about
    // right waits 0.05 s, so at 0.05 s only the turn about up shows.
    w.e->runFrame(0.05f - w.DT);
    // The two frames add up to 0.05 s. The angle of forward in the x-z plane is the turn about up,
    // and forward.y would show a turn about right.
    glm::vec3 fwd = cam.transform().forward();
    EXPECT_NEAR(std::atan2(fwd.x, fwd.z) * 180 / 3.14159265f, 1.0f, 0.15f);
    EXPECT_NEAR(fwd.y, 0.0f, 1e-3f);
    w.run(10);
    EXPECT_EQ(rd::Tween::countOn(cam), 2) << "they never end";
}

// Five messages go in and three come out: 300.9 becomes 300, -2.5 is cut towards zero to -2, and
// 1e20 is held to 2147483520, the largest float below 2^31. The Int 10 and the NaN pass nothing
// on.
TEST(KnifeDamageReceiver, PassesOnlyFloatsAsTruncatedDamage) {
    World w;
    auto& enemy = w.e->createObject("Enemy");
    enemy.addComponent<KnifeDamageReceiver>();
    auto& rec = enemy.addComponent<Recorder>();
    enemy.sendMessage("ApplyDamage", 300.9f);
    enemy.sendMessage("ApplyDamage", -2.5f);
    enemy.sendMessage("ApplyDamage", 10);  // a rocket landing near it: ignored
    enemy.sendMessage("ApplyDamage", std::numeric_limits<float>::quiet_NaN());
    enemy.sendMessage("ApplyDamage", 1e20f);
    std::vector<float> damage;
    // The Recorder sits on the same object and also logs the incoming ApplyDamage messages, so
    // only "damage" is picked out.
    for (auto& h : rec.hits)
        if (h.message == "damage") {
            // The recorded value is a float whatever was sent, so the kind has to be checked
            // separately.
            EXPECT_EQ(h.kind, rd::ValueKind::Int);
            damage.push_back(h.value);
        }
    EXPECT_EQ(damage, (std::vector<float>{300, -2, 2147483520.0f}));
}

}  // namespace
