// The autopilot in scene1 against stand-in enemies (objects tagged "Enemy" with a collider): it
// turns to one it can see and fires, ignores one behind a wall, backs away from a zombie, reloads
// an empty magazine, changes weapon now and then, and only ever writes virtual input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/game_types.h"
#include "autopilot/Autopilot.h"
#include "autopilot/register.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/scenes.h"
#include "engine/ui.h"

using namespace rd;

namespace {

class AutopilotTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::registerGame({.engine = &e});
        loadProjectData(e);
        autopilot::enableAutopilot(e);
        Scenes::load("scene1");
        run(3);
        if (Scenes::activeName() != "scene1") GTEST_SKIP() << "no scene1 in this build";
        player = e.findWithTag("Player");
        camera = e.findWithTag("MainCamera");
        pilot = e.findFirst<Autopilot>();
        ASSERT_TRUE(player && camera && pilot);
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            e.runFrame(1.0f / 60.0f);
            fired = fired || Input::getButton("Fire");
            reloaded = reloaded || Input::getButtonDown("Reload");
            changed = changed || Input::getButtonDown("ChangeWeapon");
        }
    }
    SceneObject& enemy(const char* name, glm::vec3 at) {
        SceneObject& o = e.createObject(name);
        o.setTag("Enemy");
        o.transform().setPosition(at);
        auto& box = o.addComponent<BoxCollider>();
        box.size = {0.8f, 2.0f, 0.8f};
        box.center = {0.0f, 1.0f, 0.0f};
        return o;
    }
    /// Degrees between the view and the way to a point.
    float aimError(glm::vec3 point) {
        glm::vec3 to = glm::normalize(point - camera->transform().position());
        return glm::degrees(std::acos(std::clamp(glm::dot(to, camera->transform().forward()), -1.0f, 1.0f)));
    }
    Engine e{EngineConfig{.seed = 5, .logToStderr = false}};
    SceneObject* player = nullptr;
    SceneObject* camera = nullptr;
    Autopilot* pilot = nullptr;
    bool fired = false, reloaded = false, changed = false;
};

TEST_F(AutopilotTest, TurnsToAnEnemyItCanSeeAndFires) {
    const glm::vec3 at = player->transform().position() + glm::vec3(-8, -1, 6);  // clear of the crates
    SceneObject& target = enemy("Terrorist", at);
    run(120);
    EXPECT_LT(aimError(at + glm::vec3(0, pilot->aimHeight, 0)), 4.0f);
    EXPECT_TRUE(fired);
    EXPECT_EQ(target.transform().position(), at) << "the autopilot never moves an object";
}

TEST_F(AutopilotTest, LeadsAMovingTarget) {
    glm::vec3 at = player->transform().position() + glm::vec3(-6, -1, 12);
    SceneObject& target = enemy("Terrorist", at);
    pilot->bulletSpeed = 20;  // slow shots: a lead worth seeing
    float lead = 0;
    for (int i = 0; i < 120; ++i) {
        at.x += 3.0f / 60.0f;  // 3 units a second across the view
        target.transform().setPosition(at);
        run(1);
        if (i > 90) {
            // Ahead of the target: its way is to +x, so the view points right of it.
            glm::vec3 aim = at + glm::vec3(0, pilot->aimHeight, 0);
            glm::vec3 view = camera->transform().forward();
            glm::vec3 to = glm::normalize(aim - camera->transform().position());
            lead = glm::cross(to, view).y;  // > 0: the view is turned towards +x
        }
    }
    EXPECT_GT(lead, 0.02f) << "the aim runs ahead of the target";
    EXPECT_TRUE(fired);
}

TEST_F(AutopilotTest, DoesNotFireAtAnEnemyBehindAWall) {
    // A wall between the player and the enemy.
    const glm::vec3 p = player->transform().position();
    SceneObject& wall = e.createObject("TestWall");
    wall.transform().setPosition(p + glm::vec3(0, 0, 3));
    wall.addComponent<BoxCollider>().size = {20, 6, 0.5f};
    enemy("Terrorist", p + glm::vec3(0, -1, 8));
    run(90);
    EXPECT_FALSE(fired);
}

TEST_F(AutopilotTest, BacksAwayFromAZombieThatComesClose) {
    const glm::vec3 p = player->transform().position();
    SceneObject& zombie = enemy("Zombie", p + glm::vec3(0, -1, 3));
    run(10);
    const float before =
        glm::length(glm::vec2(zombie.transform().position().x - player->transform().position().x,
                              zombie.transform().position().z - player->transform().position().z));
    run(60);
    const float after =
        glm::length(glm::vec2(zombie.transform().position().x - player->transform().position().x,
                              zombie.transform().position().z - player->transform().position().z));
    EXPECT_GT(after, before + 1.0f);
}

TEST_F(AutopilotTest, ReloadsAnEmptyMagazineAndChangesWeaponNowAndThen) {
    // The ammunition label a player reads.
    SceneObject* o = e.findByPath("Canvas/SimPanel/TextBullet");
    Text* label = o ? o->getComponent<Text>() : nullptr;
    if (!label) GTEST_SKIP() << "no ammunition label in scene1's HUD";
    pilot->changeWeaponMin = pilot->changeWeaponMax = 0.5f;
    run(10);
    label->text = "0";
    run(120);
    EXPECT_TRUE(reloaded);
    EXPECT_TRUE(changed);
    EXPECT_GE(pilot->weaponChanges, 1);
}

TEST_F(AutopilotTest, WalksTheMeshWhenNothingIsInSight) {
    const glm::vec3 start = player->transform().position();
    run(600);
    EXPECT_GT(glm::length(player->transform().position() - start), 3.0f);
    EXPECT_GE(pilot->nodesReached, 1);
}

}  // namespace

namespace {

/// scene1 with enemies in its pool (the test range beside the scenario files).
std::filesystem::path arenaFile() {
    const char* assets = std::getenv("REDOUBT_ASSETS");
    return std::filesystem::path(assets ? assets : "assets").parent_path() /
           "tests/scenarios/autopilot_arena.scene";
}

int intField(Engine& e, SceneObject& o, const char* type, const char* field) {
    const ClassInfo* ci = e.types().find(type);
    Component* c = ci ? o.getComponent(*ci) : nullptr;
    if (!c) return -1;
    return ci->field(field)->save(c, SaveContext{}).get<int>();
}

TEST(AutopilotAgainstEnemies, SurvivesThreeWavesAtLevelOneAndScores) {
    Engine e{EngineConfig{.seed = 11, .logToStderr = false}};
    app::registerGame({.engine = &e});
    loadProjectData(e);
    if (!e.types().find("AIZombie") || !std::filesystem::exists(arenaFile()))
        GTEST_SKIP() << "no enemies in this build";
    SceneFileError err;
    Scene* scene = loadSceneFile(e, arenaFile(), "scene1", -1, &err);
    ASSERT_TRUE(scene) << err.text();
    // Loaded straight from its file, the scene passes no scene-load hook: the pilot comes by hand.
    e.createObjectIn(*scene, "Autopilot").addComponent<Autopilot>();
    RecordingLog log;
    // Three waves come at 8, 16 and 24 s; the fourth at 32.
    for (int i = 0; i < 60 * 34; ++i) e.runFrame(1.0f / 60.0f);
    SceneObject* player = e.findWithTag("Player");
    ASSERT_TRUE(player);
    Autopilot* pilot = e.findFirst<Autopilot>();
    ASSERT_TRUE(pilot);
    EXPECT_GT(intField(e, *player, "CNController", "hp"), 0) << "the player lives";
    EXPECT_GT(pilot->shots, 0);
    EXPECT_GT(pilot->kills, 0);
    EXPECT_GT(dumpStatic(e, "SpawEnemy.score").get<int>(), 0);
    for (const auto& l : log.lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

}  // namespace
