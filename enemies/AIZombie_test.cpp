#include "enemies/AIZombie.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "enemies/enemies_test_support.h"

using namespace enemies_test;

namespace {

/// A zombie world with a spawner (the zombie's kill scores on it) and its labels.
struct ZombieWorld : World {
    rd::Text* score = nullptr;
    ZombieWorld() {
        SpawEnemy::score = 0;
        SpawEnemy::ins.reset();
        rd::SceneObject& panel = canvas->transform().child(0)->object();
        for (const char* name : {"TextScore", "TextLevel", "TextToast"})
            e.createObject(name, &panel).addComponent<rd::Text>();
        score = panel.transform().find("TextScore")->object().getComponent<rd::Text>();
        e.createObject("SpawEnemy").addComponent<SpawEnemy>();
    }
    ~ZombieWorld() {
        SpawEnemy::score = 0;
        SpawEnemy::ins.reset();
    }
    void enterIdle(AIZombie& z) {
        OnIdle& hook = z.object().addComponent<OnIdle>();
        rd::AnimatorStateInfo info;
        info.name = "Idle";
        hook.onStateEnter(*z.animator, info, 0);
    }
};

// Creation adds 10 x level once, every enabling 20 x level.
TEST(AIZombie, HealthIs230AfterCreationAndFirstEnablingAndGrowsBy20) {
    ZombieWorld w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 100});
    AIZombie& z = w.enemy<AIZombie>({3, 0, 3});
    EXPECT_EQ(z.hp, 230);
    EXPECT_EQ(z.currentHealth(), 230);
    // Enabling moves it to its random node (the spawner's placement comes after).
    EXPECT_EQ(z.transform().position(), glm::vec3(0, 0, 0));
    z.object().setActive(false);
    z.object().setActive(true);
    EXPECT_EQ(z.hp, 250);
    EXPECT_EQ(z.currentHealth(), 250);
}

struct StrikeCase {
    const char* name;
    float distance;  // to the player, along the zombie's facing
    bool wall;       // a wall at strike height, between them
    bool hurt;
};

class Strike : public ::testing::TestWithParam<StrikeCase> {};

// The strike's ray at 3 units up confirms it: anything it hits within 5 units hurts the player
// by 10, a wall included; hitting nothing does no damage. Exactly shootRange may strike.
TEST_P(Strike, TheRayDecidesWhetherThePlayerIsHurt) {
    const StrikeCase c = GetParam();
    ZombieWorld w;
    w.node({0, 0, 0});
    w.poolItem("Blood", 1);
    w.player->transform().setPosition({0, 0, c.distance});
    if (c.wall) w.wall({0, 3.2f, 1}, {2, 0.8f, 0.3f});  // above the line of sight, across the ray
    AIZombie& z = w.enemy<AIZombie>({0, 0, 0});
    w.frames(1);
    ASSERT_EQ(stateOf(z), "ATTACK");
    w.frames(1);
    EXPECT_EQ(z.isAttacking, c.distance <= 2.0f);
    EXPECT_EQ(w.hits(), c.hurt ? std::vector<int>{10} : std::vector<int>{}) << c.name;
    if (c.distance <= 2.0f) {
        EXPECT_TRUE(z.animator->isTriggerSet("Attack"));
    }
    if (c.hurt) {
        rd::SceneObject& blood = *w.pool->pooledObjects.front();
        EXPECT_TRUE(blood.activeSelf());
        EXPECT_NEAR(blood.transform().position().y, 3.0f, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Strike,
                         ::testing::Values(StrikeCase{"wallWithinFive", 1.8f, true, true},
                                           StrikeCase{"exactlyShootRangeWall", 2.0f, true, true},
                                           StrikeCase{"nothingHit", 1.5f, false, false},
                                           StrikeCase{"outOfRange", 2.1f, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// isAttacking holds until the animator enters the state carrying OnIdle: no second strike before.
TEST(AIZombie, StrikesAgainOnlyAfterOnIdle) {
    ZombieWorld w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 1.8f});
    w.wall({0, 3.2f, 1}, {2, 0.8f, 0.3f});
    AIZombie& z = w.enemy<AIZombie>({0, 0, 0});
    w.frames(2);
    ASSERT_EQ(w.hits().size(), 1u);
    w.seconds(2);
    EXPECT_EQ(w.hits().size(), 1u);
    EXPECT_TRUE(z.isAttacking);
    w.enterIdle(z);
    EXPECT_FALSE(z.isAttacking);
    w.frames(1);
    EXPECT_EQ(w.hits().size(), 2u);
}

TEST(AIZombie, OnIdleWithoutAZombieIsASetupError) {
    World w;
    auto& o = w.e.createObject("Lonely");
    auto& animator = o.addComponent<rd::Animator>();
    OnIdle& hook = o.addComponent<OnIdle>();
    EXPECT_THROW(hook.onStateEnter(animator, {}, 0), rd::SetupError);
}

// A kill scores 100 once, however much damage follows; the score label shows it.
TEST(AIZombie, AKillScores100OnceAndLaterDamageIsIgnored) {
    ZombieWorld w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 100});
    AIZombie& z = w.enemy<AIZombie>({0, 0, 0});
    w.frames(1);  // the spawner starts
    z.object().sendMessage("damage", rd::Value(100));
    EXPECT_EQ(SpawEnemy::score, 0);
    z.object().sendMessage("damage", rd::Value(130));
    EXPECT_EQ(z.currentHealth(), 0);
    EXPECT_EQ(stateOf(z), "DEAD");
    EXPECT_EQ(SpawEnemy::score, 100);
    EXPECT_EQ(w.score->text, "分数 100");
    EXPECT_TRUE(z.animator->isTriggerSet("Die"));
    EXPECT_FALSE(z.requireComponent<rd::CapsuleCollider>().enabled());
    z.object().sendMessage("damage", rd::Value(500));
    z.object().sendMessage("damage", rd::Value(1));
    EXPECT_EQ(SpawEnemy::score, 100);
    w.seconds(5.1f);
    EXPECT_FALSE(z.object().activeSelf());
}

// The zombie's replaced hooks run alone: no health bar, no clip speeds changed, nothing played.
TEST(AIZombie, NoneOfTheTerroristsCreationRuns) {
    ZombieWorld w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 100});
    AIZombie& z = w.enemy<AIZombie>({0, 0, 0});
    EXPECT_FALSE(field(z, "hBar").is_string());
    EXPECT_EQ(w.canvas->transform().child(0)->childCount(), 3u);  // the labels only
    EXPECT_EQ((*z.anim)["zombie_walk"].speed, 1.0f);
    EXPECT_EQ((*z.anim)["zombie_strike"].layer, 5);
    EXPECT_FALSE(z.anim->isPlaying());
}

// Stopped at arm's length, the zombie follows again when the player steps back (its agent keeps
// the old path while stopped, so the distance left is counted on to the player).
TEST(AIZombie, AStoppedZombieFollowsAPlayerWhoStepsBack) {
    ZombieWorld w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 1});
    AIZombie& z = w.enemy<AIZombie>({0, 0, 0});
    rd::NavMeshAgent& agent = z.requireComponent<rd::NavMeshAgent>();
    agent.stoppingDistance = 1.6f;
    w.frames(2);
    ASSERT_EQ(stateOf(z), "ATTACK");
    EXPECT_TRUE(agent.isStopped());
    w.player->transform().setPosition({0, 0, 4});
    w.frames(1);
    EXPECT_FALSE(agent.isStopped());
}

// After losing sight the zombie heads for where the player is at that moment, running.
TEST(AIZombie, LosingSightHeadsForThePlayersPositionThen) {
    ZombieWorld w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 10});
    AIZombie& z = w.enemy<AIZombie>({0, 0, 0});
    w.frames(1);
    ASSERT_EQ(stateOf(z), "ATTACK");
    w.player->transform().setPosition({8, 0, 10});
    w.wall({4, 2, 5}, {12, 8, 0.5f});
    w.frames(AITerroist::kSightEvery);  // the next look along its line of sight
    EXPECT_EQ(stateOf(z), "GOTOLASTPOSTARGET");
    EXPECT_EQ(vec(field(z, "targetRandom")), glm::vec3(8, 0, 10));
    EXPECT_FLOAT_EQ(z.requireComponent<rd::NavMeshAgent>().speed, z.runSpeed);
}

TEST(AIZombie, WhatItSawInAnEarlierLifeDoesNotCarryOver) {
    ZombieWorld w;
    w.node({0, 0, 0});
    w.player->transform().setPosition({0, 0, 10});
    AIZombie& z = w.enemy<AIZombie>({0, 0, 0});
    w.frames(1);
    ASSERT_EQ(stateOf(z), "ATTACK");
    // Back to the pool and out again at once, with a wall now between it and the player.
    w.wall({0, 2, 5}, {12, 8, 0.5f});
    z.object().setActive(false);
    z.object().setActive(true);
    for (long i = 0; i < AITerroist::kSightEvery; ++i) {
        w.frames(1);
        EXPECT_EQ(stateOf(z), "GOTOLASTPOSTARGET") << "frame " << i;
    }
}

}  // namespace
