#include "enemies/AITerroist.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "enemies/enemies_test_support.h"
#include "engine/timing.h"

using namespace enemies_test;

namespace {

struct SpotCase {
    const char* name;
    glm::vec3 player;
    bool spotted;
};

class Spotting : public ::testing::TestWithParam<SpotCase> {};

// Horizontal reach includes exactly attackRange; 12 units above or below is never attacked, even
// in plain sight.
TEST_P(Spotting, WithinAttackRangeAndLessThanTwelveUnitsUpOrDown) {
    const SpotCase& c = GetParam();
    World w;
    w.node({0, 0, 0});
    w.player->transform().setPosition(c.player);
    AITerroist& t = w.enemy<AITerroist>({0, 0, 0});
    w.frames(1);
    EXPECT_EQ(stateOf(t), c.spotted ? "ATTACK" : "GOTOLASTPOSTARGET") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Spotting,
                         ::testing::Values(SpotCase{"at30", {30, 0, 0}, true},
                                           SpotCase{"diagonal30", {18, 0, 24}, true},
                                           SpotCase{"beyond30", {30.05f, 0, 0}, false},
                                           SpotCase{"above11_9", {10, 11.9f, 0}, true},
                                           SpotCase{"above12", {10, 12, 0}, false},
                                           SpotCase{"below12", {10, -12, 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The cast must first hit the player's own collider: a wall or a child of the player between
// them hides him.
TEST(AITerroist, ALineCastThatFirstHitsAChildOfThePlayerOrAWallIsNotSight) {
    for (int blocker = 0; blocker < 3; ++blocker) {
        World w;
        w.node({0, 0, 0});
        w.player->transform().setPosition({0, 0, 10});
        if (blocker == 1) {
            auto& shield = w.e.createObject("Shield", w.player);
            shield.transform().setLocalPosition({0, 1.5f, -1});
            shield.addComponent<rd::BoxCollider>().size = {3, 3, 0.2f};
        } else if (blocker == 2) {
            w.wall({0, 2, 5}, {4, 6, 0.5f});
        }
        AITerroist& t = w.enemy<AITerroist>({0, 0, 0});
        w.frames(1);
        EXPECT_EQ(stateOf(t), blocker == 0 ? "ATTACK" : "GOTOLASTPOSTARGET") << blocker;
    }
}

TEST(AITerroist, DamageEqualToHealthKillsAndLaterDamageIsIgnored) {
    World w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 100});
    AITerroist& t = w.enemy<AITerroist>({0, 0, 0});
    ASSERT_EQ(t.hp, 220);
    ASSERT_EQ(t.currentHealth(), 220);
    t.object().sendMessage("damage", rd::Value(20));
    EXPECT_EQ(t.currentHealth(), 200);
    t.object().sendMessage("damage", rd::Value(200));
    EXPECT_EQ(t.currentHealth(), 0);
    EXPECT_EQ(stateOf(t), "DEAD");
    EXPECT_FALSE(t.requireComponent<rd::CapsuleCollider>().enabled());
    EXPECT_FALSE(t.requireComponent<rd::Rigidbody>().useGravity);
    t.object().sendMessage("damage", rd::Value(50));
    EXPECT_EQ(t.currentHealth(), 0);
    // "stopAttack" on a dead enemy turns it idle; it still leaves 5 seconds after its death.
    t.object().sendMessage("stopAttack", {}, rd::SendMode::RequireReceiver);
    EXPECT_EQ(stateOf(t), "IDLE");
    w.camera->transform().setPosition({0, 5, -10});
    w.seconds(4.9f);
    EXPECT_TRUE(t.object().activeSelf());
    EXPECT_TRUE(w.canvas->transform().child(0)->child(0)->object().activeSelf());  // idle: drawn again
    w.seconds(0.2f);
    EXPECT_FALSE(t.object().activeSelf());
    // Back in the pool, its bar (on the HUD, not under it) is hidden too.
    EXPECT_FALSE(w.canvas->transform().child(0)->child(0)->object().activeSelf());
}

TEST(AITerroist, HealthGrowsByTwentyAtEveryEnablingAndDeathClipsAreUniform) {
    World w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 100});
    AITerroist& t = w.enemy<AITerroist>({0, 0, 0});
    std::map<std::string, int> deaths;
    const int lives = 600;
    for (int n = 1; n <= lives; ++n) {
        ASSERT_EQ(t.hp, 200 + 20 * n);
        ASSERT_EQ(t.currentHealth(), t.hp);
        t.object().sendMessage("damage", rd::Value(t.hp));
        int playing = 0;
        for (auto& s : t.anim->states())
            if (s->enabled) {
                ++playing;
                deaths[s->name()]++;
            }
        ASSERT_EQ(playing, 1);  // every other clip stops
        t.object().setActive(false);
        t.object().setActive(true);
    }
    ASSERT_EQ(deaths.size(), 3u);
    for (const char* d : {"dead1", "dead2", "dead3"}) {
        EXPECT_GT(deaths[d], lives / 3 - 60) << d;
        EXPECT_LT(deaths[d], lives / 3 + 60) << d;
    }
}

// Within shootRange and facing the player the enemy stands and fires in the same frame; the
// shot takes a "BulletEnemy" from the pool and pushes it at the player.
TEST(AITerroist, StandingFireStartsInTheFrameOfSpottingWithinShootRange) {
    World w;
    w.node({0, 0, 0});
    w.poolItem("BulletEnemy", 2, true);
    w.player->transform().setPosition({0, 0, 10});
    AITerroist& t = w.enemy<AITerroist>({0, 0, 0});
    w.frames(1);  // spotted
    ASSERT_EQ(stateOf(t), "ATTACK");
    w.frames(1);
    EXPECT_EQ(stateOf(t), "ATTACKSHOOT");
    EXPECT_TRUE(t.isAttacking);
    EXPECT_TRUE(t.muzzleFlash->activeSelf());
    int flying = 0;
    for (auto& ref : w.pool->pooledObjects)
        if (ref->activeSelf()) ++flying;
    EXPECT_EQ(flying, 1);
    EXPECT_TRUE(t.anim->isPlaying("shoot_ak47"));
    const float started = rd::Time::time();
    w.frames(5);
    EXPECT_FALSE(t.muzzleFlash->activeSelf());
    // The routine keeps isAttacking for 0.05 s, then the clip's length plus delayShootTime.
    while (t.isAttacking && rd::Time::time() < started + 3) w.frames(1);
    EXPECT_NEAR(rd::Time::time() - started, 0.05f + 0.5f + 0.35f, 0.045f);
}

// The default "Attack" names no routine: the enemy stands, turns, and never fires standing.
TEST(AITerroist, TheDefaultShootNameFiresNothingStandingAndHidesAfterTimeAttack) {
    World w;
    w.node({20, 0, 20});
    w.player->transform().setPosition({0, 0, 10});
    AITerroist& t = w.enemy<AITerroist>({0, 0, 0}, [](AITerroist& ai) {
        ai.shootAniName = "Attack";
        ai.anim->addClip(World::clip("rifle_Attack"));
    });
    w.frames(2);
    ASSERT_EQ(stateOf(t), "ATTACKSHOOT");
    EXPECT_FALSE(t.isAttacking);
    w.seconds(5.8f);
    EXPECT_EQ(stateOf(t), "ATTACKSHOOT");
    w.seconds(0.4f);  // more than TIMEATTACK of standing fire, the player in plain view
    EXPECT_EQ(stateOf(t), "GOHIDE");
    EXPECT_EQ(vec(field(t, "targetRandom")), glm::vec3(20, 0, 20));
}

// Stuck in own steering for more than 2 s, the enemy heads for the nearest node; of two equally
// near ones, the earlier child.
TEST(AITerroist, StuckRecoveryTakesTheNearestNodeAndTheEarlierOfATie) {
    World w;
    w.node({40, 0, 40});
    w.node({-6, 0, 0});
    w.node({0, 0, -6});  // as near as the one before it
    w.node({30, 0, 0});
    w.player->transform().setPosition({0, 0, 25});
    AITerroist& t = w.enemy<AITerroist>({0, 0, 0}, [](AITerroist& ai) {
        ai.speed = 0;  // it steers but goes nowhere
        ai.shootAngle = 0;
    });
    w.frames(1);
    ASSERT_EQ(stateOf(t), "ATTACK");
    setField(t, "targetRandom", {99, 0, 99});
    const float started = rd::Time::time();
    while (vec(field(t, "targetRandom")) == glm::vec3(99, 0, 99) && rd::Time::time() < started + 3)
        w.frames(1);
    EXPECT_NEAR(rd::Time::time() - started, 2.0f, 0.05f);
    EXPECT_EQ(vec(field(t, "targetRandom")), glm::vec3(-6, 0, 0));
    EXPECT_LT(field(t, "timeCount").get<float>(), 0.05f);
}

struct BarCase {
    float depth;
    bool shown;
    float scale;
};

class HealthBar : public ::testing::TestWithParam<BarCase> {};

// The bar floats 5 units over the enemy, hidden behind the camera and from 40 units on, scaled
// 10 / depth, its fill at hhp / hp.
TEST_P(HealthBar, FollowsTheHeadAndScalesWithDepth) {
    const BarCase c = GetParam();
    World w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 100});
    w.camera->transform().setPosition({0, 5, 0});
    AITerroist& t = w.enemy<AITerroist>({0, 0, c.depth});
    t.object().sendMessage("damage", rd::Value(55));
    w.frames(1);
    rd::SceneObject& bar = w.canvas->transform().child(0)->child(0)->object();
    EXPECT_EQ(bar.activeSelf(), c.shown);
    if (c.shown) {
        EXPECT_NEAR(bar.transform().localScale().x, c.scale, 1e-4f);
        const glm::vec2 at = bar.requireComponent<rd::RectTransform>().screenPosition();
        EXPECT_NEAR(at.x, 640, 0.01f);
        EXPECT_NEAR(at.y, 360, 0.01f);
    }
    EXPECT_NEAR(bar.transform().child(0)->localScale().x, 165.0f / 220.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Depths, HealthBar,
                         ::testing::Values(BarCase{-3, false, 0}, BarCase{0, false, 0}, BarCase{5, true, 2},
                                           BarCase{10, true, 1}, BarCase{39.9f, true, 10 / 39.9f},
                                           BarCase{40, false, 0}));

TEST(AITerroist, HealthBarsFollowTheMainCameraWhenAnotherTakesOver) {
    World w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 100});
    w.camera->transform().setPosition({0, 5, 0});
    AITerroist& t = w.enemy<AITerroist>({0, 0, 10});
    (void)t;
    w.frames(1);
    rd::SceneObject& bar = w.canvas->transform().child(0)->child(0)->object();
    EXPECT_NEAR(bar.transform().localScale().x, 1.0f, 1e-4f);
    // The first camera switched off, a second one further back is the main camera from now on.
    w.camera->requireComponent<rd::Camera>().setEnabled(false);
    auto& second = w.e.createObject("Second Camera");
    second.setTag("MainCamera");
    second.addComponent<rd::Camera>();
    second.transform().setPosition({0, 5, -10});
    w.frames(1);
    EXPECT_NEAR(bar.transform().localScale().x, 0.5f, 1e-4f);
}

TEST(AITerroist, JumpsOncePerLife) {
    World w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 100});
    AITerroist& t = w.enemy<AITerroist>({0, 0, 0});
    t.object().sendMessage("jump");
    EXPECT_TRUE(field(t, "jumping").get<bool>());
    t.object().sendMessage("jump");
    w.frames(2);
    // One force of mass x 320 for one 0.02 s step: 6.4 units per second up, less gravity.
    EXPECT_GT(t.requireComponent<rd::Rigidbody>().velocity().y, 5.0f);
    EXPECT_LT(t.requireComponent<rd::Rigidbody>().velocity().y, 6.5f);
}

}  // namespace
