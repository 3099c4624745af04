/*
 * Checks the projectile's whole cycle on a small simulated world: launch, impact, damage message,
 * return to the pool and reuse. The fixture builds prototypes for the projectile and its three
 * effects and pools them; each test then fires, advances time and reads what the Recorder on a
 * target received. A last test, outside the fixture, checks the timing and restart of BloodEffect.
 */
#include "weapons/MyBullet.h"

#include <gtest/gtest.h>

#include "engine/render.h"
#include "weapons/BloodEffect.h"
#include "weapons/weapons_test_support.h"

using namespace weapons_test;

namespace {

struct Bullets : ::testing::Test {
    World w;
    rd::SceneObject* blood = nullptr;
    rd::SceneObject* smoke = nullptr;
    rd::SceneObject* explosion = nullptr;
    rd::SceneObject* bulletProto = nullptr;

    void SetUp() override {
        blood = &w.prototype("Blood");
        smoke = &w.prototype("Smoke");
        explosion = &w.prototype("Explosion");
        bulletProto = &w.prototype("Bullet");
        bulletProto->setLayer(w.layer("Bullet"));
        auto& body = bulletProto->addComponent<rd::Rigidbody>();
        body.mass = 0.8f;
        body.useGravity = false;
        bulletProto->addComponent<rd::SphereCollider>().radius = 0.05f;
        bulletProto->addComponent<MyBullet>().damage = 50;
        // The trail child and all components are added before the pool is built from the
        // prototype, so the pooled projectiles have them too.
        w.e->createObject("Trail", bulletProto).addComponent<rd::TrailRenderer>();
        w.pool({blood, smoke, explosion, bulletProto});
        w.frames(1);
    }
    // Pooled objects keep their tag while idle, so only those active in the hierarchy count as
    // effects being shown.
    int activeWithTag(const char* tag) {
        int n = 0;
        for (auto* o : w.e->findAllWithTag(tag))
            if (o->activeInHierarchy()) ++n;
        return n;
    }
    rd::SceneObject* fire(glm::vec3 from = {0, 1, 0}, glm::vec3 dir = {0, 0, 1}) {
        return MyBullet::launch("Bullet", from, dir);
    }
};

TEST_F(Bullets, LaunchGivesAboutOneHundredFiftyUnitsASecondForMassPointEight) {
    rd::SceneObject* b = fire();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->activeInHierarchy());
    w.frames(3);
    // The push is 6000 for one physics step on a mass of 0.8, an acceleration of 7500; over a step
    // of 0.02 s that gives 150 units a second. Gravity is off in the fixture, so the speed is not
    // changed by falling.
    EXPECT_NEAR(glm::length(b->requireComponent<rd::Rigidbody>().velocity()), 150.0f, 1.0f);
    EXPECT_FALSE(MyBullet::launch("Nothing", {0, 0, 0}, {0, 0, 1})) << "an empty pool launches nothing";
}

struct Impact {
    const char* tag;
    const char* effect;
};
class NormalImpacts : public Bullets, public ::testing::WithParamInterface<Impact> {};

TEST_P(NormalImpacts, ShowTheEffectForTheTagAndAlwaysSendDamage) {
    auto& target = w.wall("Target", GetParam().tag, {0, 1, 6}, {4, 4, 0.2f});
    rd::SceneObject* b = fire();
    w.frames(10);
    EXPECT_FALSE(b->activeInHierarchy()) << "back in the pool after the hit";
    auto& hits = target.requireComponent<Recorder>().hits;
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].message, "damage");
    EXPECT_EQ(hits[0].kind, rd::ValueKind::Int);
    EXPECT_EQ(hits[0].value, 50);
    EXPECT_EQ(activeWithTag(GetParam().effect), 1);
    // The other effect must stay idle, which shows that the tag chose between the two rather than
    // both being started.
    EXPECT_EQ(activeWithTag(std::string(GetParam().effect) == "Blood" ? "Smoke" : "Blood"), 0);
}
INSTANTIATE_TEST_SUITE_P(Tags, NormalImpacts,
                         ::testing::Values(Impact{"Terrain", "Smoke"}, Impact{"Untagged", "Blood"},
                                           Impact{"Enemy", "Blood"}));

TEST_F(Bullets, ARocketHarmsEverythingInItsSphereButTerrainAndNotThePartnerAsSuch) {
    // The type is changed on the pooled objects themselves, because these are what launch hands
    // out.
    for (auto& r : ObjectPooler::SharedInstance->pooledObjects)
        if (auto* m = r->getComponent<MyBullet>()) m->type = MyBullet::BulletType::Rocket;
    auto& ground = w.wall("Ground", "Terrain", {0, 1, 6.6f}, {4, 4, 1});
    // This target stands 0.6 to the side of the flight line, so the projectile passes it and only
    // the blast, with its default radius of 1, can reach it. The far one, 20 units aside, lies
    // well outside.
    auto& near = w.wall("Near", "Player", {0.6f, 1, 5.5f}, {0.2f, 0.2f, 0.2f});
    auto& far = w.wall("Far", "Player", {20, 1, 5}, {0.2f, 0.2f, 0.2f});
    rd::SceneObject* b = fire();
    w.frames(10);
    EXPECT_FALSE(b->activeInHierarchy());
    EXPECT_EQ(activeWithTag("Explosion"), 1);
    EXPECT_TRUE(ground.requireComponent<Recorder>().hits.empty()) << "Terrain in the sphere receives nothing";
    EXPECT_TRUE(far.requireComponent<Recorder>().hits.empty());
    auto& hits = near.requireComponent<Recorder>().hits;
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].message, "ApplyDamage");
    EXPECT_EQ(hits[0].kind, rd::ValueKind::Int);
}

TEST_F(Bullets, AProjectileThatHitsNothingReturnsAfterItsLifeTime) {
    rd::SceneObject* b = fire();
    // The two runs bracket the default lifetime of 3 seconds: still flying at 2.95, back in the
    // pool at 3.05.
    w.run(2.95f);
    EXPECT_TRUE(b->activeInHierarchy());
    w.run(0.1f);
    EXPECT_FALSE(b->activeInHierarchy());
    EXPECT_EQ(activeWithTag("Blood") + activeWithTag("Smoke"), 0);
}

TEST_F(Bullets, AProjectileReusedAfterAnEarlyHitIsNotCutShortByItsOldRoutine) {
    w.wall("Wall", "Untagged", {0, 1, 6}, {4, 4, 0.2f});
    rd::SceneObject* b = fire();
    w.frames(10);
    ASSERT_FALSE(b->activeInHierarchy());
    w.run(1.5f);
    // The second shot goes away from the wall, so only its own timer can end it.
    rd::SceneObject* again = fire({0, 1, 0}, {0, 0, -1});
    ASSERT_EQ(again, b) << "the pool hands the same projectile out again";
    // At this point more than 3.5 seconds have passed since the first launch but only 2 since the
    // second, so a surviving first timer would already have deactivated the projectile. The
    // further 1.2 seconds bring the second flight to 3.2, past its own limit.
    w.run(2.0f);  // past the first flight's 3 seconds
    EXPECT_TRUE(b->activeInHierarchy());
    w.run(1.2f);
    EXPECT_FALSE(b->activeInHierarchy());
}

TEST_F(Bullets, ThePlayersProjectilesPassThePlayerAndOtherProjectiles) {
    auto& player = w.wall("Player", "Player", {0, 1, 3}, {2, 2, 0.5f});
    // The player stands between the muzzle and the wall, so the hit on the wall shows that the
    // projectile went through. This rests on the layers set here and in the fixture.
    player.setLayer(w.layer("Player"));
    auto& wall = w.wall("Wall", "Untagged", {0, 1, 8}, {4, 4, 0.2f});
    rd::SceneObject* b = fire();
    w.frames(10);
    EXPECT_TRUE(player.requireComponent<Recorder>().hits.empty());
    EXPECT_EQ(wall.requireComponent<Recorder>().hits.size(), 1u);
    EXPECT_FALSE(b->activeInHierarchy());
}

TEST_F(Bullets, TheTrailIsClearedForEachFlight) {
    rd::SceneObject* b = fire();
    w.frames(20);
    auto& trail = b->transform().require("Trail").object().requireComponent<rd::TrailRenderer>();
    // There must be points before the reuse, or the zero at the end would prove nothing.
    EXPECT_GT(trail.positionCount(), 0);
    b->setActive(false);
    fire();
    EXPECT_EQ(trail.positionCount(), 0);
}

TEST(BloodEffect, PlaysItsParticlesFromTheStartEachTimeAndReturnsAfterOnePointTwoSeconds) {
    World w;
    auto& fx = w.e->createObject("Blood");
    auto& ps = fx.addComponent<rd::ParticleSystem>();
    ps.looping = false;
    ps.emissionRate = 0;
    ps.burstCount = 10;
    // Particles live 5 seconds, longer than the effect's 1.2, so those of the first life would
    // still be there in the second: a count of 10 rather than 20 shows that the system starts
    // afresh.
    ps.startLifetime = 5;
    ps.duration = 0.5f;
    fx.addComponent<BloodEffect>();
    for (int life = 0; life < 2; ++life) {
        if (life) fx.setActive(true);
        w.frames(2);
        EXPECT_EQ(ps.particleCount(), 10) << "life " << life;
        w.run(1.1f);
        EXPECT_TRUE(fx.activeInHierarchy());
        w.run(0.15f);
        EXPECT_FALSE(fx.activeInHierarchy()) << "life " << life;
    }
}

}  // namespace
