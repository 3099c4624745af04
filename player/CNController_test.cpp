/*
 * The player is loaded from a scene file into an engine holding just the parts it needs, then
 * stepped at a fixed 1/60 s so that waits can be counted in frames. Tests set axes and buttons or
 * call the controller directly, and then read its fields, the body's velocity and the HUD.
 * Movement and the game over are parameterised, so a new case is one more row. The settling frames
 * in SetUp matter: movement and jumping are tested from the ground.
 */
#include <gtest/gtest.h>

#include "enemies/SpawEnemy.h"
#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "engine/timing.h"
#include "engine/ui.h"
#include "player/CNController.h"
#include "player/CNMouseLook.h"
#include "player/player_test_support.h"
#include "player/register.h"

using namespace rd;

namespace {

// Something tagged "Enemy" that counts the stopAttack messages it gets.
class EnemyProbe : public Component {
    RD_COMPONENT(EnemyProbe)
public:
    // Counts calls, so a test can tell one message from several.
    int stops = 0;
    void stopAttack() { ++stops; }
};
void EnemyProbe::describe(Describe<EnemyProbe>& d) { d.op("stopAttack", &EnemyProbe::stopAttack); }

/// The player as the maps place it (body, capsule, camera rig, the weapons holder with its sway
/// clips) on flat ground, with the HUD pieces and the touch controls it looks up
/// (testdata/controller_scene.json), run with a fixed frame time.
struct PlayerScene : ::testing::Test {
    rd::test::DataDir data;  // declared first: it outlives the engine
    std::unique_ptr<Engine> e;
    CNController* ctl = nullptr;
    void SetUp() override {
        e = std::make_unique<Engine>(EngineConfig{.dataDir = data.path, .logToStderr = false});
        const Registration r{.engine = e.get()};
        registerPhysics(r);
        registerAnimation(r);
        registerAudio(r);
        registerRender(r);
        registerInput(r);
        registerUi(r);
        registerPlayerTypes(r);
        loadProjectData(*e);
        // The score is static and would otherwise carry over from an earlier test.
        SpawEnemy::score = 0;
        SceneFileError error;
        ASSERT_TRUE(loadSceneFile(*e, PLAYER_TEST_SCENE, "controller", -1, &error)) << error.text();
        ctl = &e->find("Player")->requireComponent<CNController>();
        // Half a second, enough for the capsule to make contact and set grounded.
        frames(30);  // settle on the ground
    }
    void TearDown() override { e.reset(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e->runFrame(1.0f / 60);
    }
    Rigidbody& body() { return e->find("Player")->requireComponent<Rigidbody>(); }
    std::string label(const char* path) {
        return e->find("Canvas")->transform().require(path).object().requireComponent<Text>().text;
    }
};

TEST_F(PlayerScene, ActivationFindsWhatItNeeds) {
    EXPECT_EQ(ctl->hp, 2000);
    EXPECT_TRUE(ctl->touchCtrl);
    EXPECT_TRUE(ctl->transformCam);
    EXPECT_TRUE(ctl->hpBar);
    EXPECT_TRUE(ctl->imgBlood);
    EXPECT_TRUE(body().freezeRotation);
    // Half of a capsule height of 2, plus 0.1.
    EXPECT_FLOAT_EQ(ctl->rayDistance, 1.1f);
    // The field starts false, so true here proves that a collision callback has run.
    EXPECT_TRUE(ctl->grounded);
    // The generated sway clips the touching step cross-fades between.
    auto& sway = ctl->playerWeapons->requireComponent<Animation>();
    EXPECT_TRUE(sway.findState("IdleBreath"));
    EXPECT_TRUE(sway.findState("Run_d1"));
}

// One row: the axis values to hold and the results expected from them.
struct Push {
    float h, v;
    bool moving;
    float speed;  // horizontal speed after a grounded step with walkSpeed 8
};

class Pushes : public PlayerScene, public ::testing::WithParamInterface<Push> {};

TEST_P(Pushes, MoveRelativeToTheViewAndOnlyDiagonalsCountAsMoving) {
    Input::setAxis("Horizontal", GetParam().h);
    Input::setAxis("Vertical", GetParam().v);
    // Covers 0.1 s, so that physics steps have run with the new axes and with speed already set to
    // walkSpeed.
    frames(6);
    glm::vec3 vel = body().velocity();
    EXPECT_EQ(ctl->isMoving, GetParam().moving);
    EXPECT_NEAR(glm::length(glm::vec2(vel.x, vel.z)), GetParam().speed, 0.05f);
    EXPECT_NEAR(vel.y, 0, 0.25f);  // zeroed every grounded step; gravity of one step at most
}

// Straight pushes of 1 give the full 8. The diagonal (1, 1) has length 1.41421 and is scaled by
// 0.7071, so it also gives about 8; (0.5, -0.5) is half as long and gives about 4.
INSTANTIATE_TEST_SUITE_P(Player, Pushes,
                         ::testing::Values(Push{0, 1, false, 8}, Push{1, 0, false, 8},
                                           Push{1, 1, true, 8 * 0.7071f * 1.41421f},
                                           Push{0.5f, -0.5f, true, 4 * 0.7071f * 1.41421f}));

TEST_F(PlayerScene, AJumpLeavesTheGroundForOneStepOnly) {
    float y0 = e->find("Player")->transform().position().y;
    Input::pressButton("Jump");
    // The press is seen by the physics steps of the next frame: make it one with a step.
    e->runFrame(0.02f);
    float y1 = e->find("Player")->transform().position().y;
    // A single step must already lift the body by more than 0.1, which sets a jump apart from the
    // jitter of resting contact.
    EXPECT_GT(y1, y0 + 0.1f);
    Input::releaseButton("Jump");
    // 1.5 s is long enough to come down again; contact then restores grounded, at the starting
    // height.
    frames(90);
    EXPECT_TRUE(ctl->grounded);
    EXPECT_NEAR(e->find("Player")->transform().position().y, y0, 0.05f);
}

TEST_F(PlayerScene, DamageShortensTheBarAndShowsTheBlood) {
    ctl->ApplyDamage(500);
    EXPECT_EQ(ctl->hp, 1500);
    // 1500 of 2000 health left.
    EXPECT_FLOAT_EQ(ctl->hpBar->transform().localScale().x, 0.75f);
    EXPECT_TRUE(ctl->imgBlood->enabled());
    // 125 frames are about 2.08 s, just past the overlay's two seconds.
    frames(60 * 2 + 5);
    EXPECT_FALSE(ctl->imgBlood->enabled());
}

// One row: the score reached and the best stored beforehand, then the best expected in the
// settings and the label expected on the panel.
struct Ending {
    int score, best;
    int storedAfter;
    const char* bestLabel;
};

class GameOver : public PlayerScene, public ::testing::WithParamInterface<Ending> {};

TEST_P(GameOver, ShowsTheScoreAndThePreviousBestAndStoresOnlyARecord) {
    // The probe's type has to be registered before an object can be given the component.
    e->types().add<EnemyProbe>();
    auto& enemy = e->createObject("Zombie");
    enemy.setTag("Enemy");
    auto& probe = enemy.addComponent<EnemyProbe>();
    Settings::setInt("bestscore", GetParam().best);
    SpawEnemy::score = GetParam().score;
    // More than the full 2000, so this also checks that health and bar stop at 0 and do not go
    // negative.
    ctl->ApplyDamage(5000);
    EXPECT_EQ(ctl->hp, 0);
    EXPECT_EQ(ctl->hpBar->transform().localScale().x, 0.0f);
    EXPECT_FALSE(ctl->enabled());
    EXPECT_FALSE(e->find("Player")->requireComponent<CNMouseLook>().enabled());
    EXPECT_EQ(probe.stops, 1);
    ctl->ApplyDamage(10);  // ignored once dead
    EXPECT_EQ(ctl->hp, 0);
    // 100 frames are about 1.67 s, and the 30 that follow make 2.17 s, so the two checks lie on
    // either side of the two-second wait.
    frames(100);
    EXPECT_EQ(e->find("GroupGameOver"), nullptr);  // 2 s not over yet
    frames(30);
    ASSERT_NE(e->find("GroupGameOver"), nullptr);
    EXPECT_EQ(label("SimPanel/GroupGameOver/BG/TextScore"), "你的分数 : " + std::to_string(GetParam().score));
    EXPECT_EQ(label("SimPanel/GroupGameOver/BG/TextBestScore"), GetParam().bestLabel);
    // The fallback of -1 would show up if the key were missing, which a fallback of 0 could hide
    // in the last row.
    EXPECT_EQ(Settings::getInt("bestscore", -1), GetParam().storedAfter);
    EXPECT_FALSE(e->find("TouchControls")->requireComponent<TouchControls>().controlsEnabled());
    EXPECT_TRUE(ctl->imgBlood->enabled());  // the countdown stopped with the controller
}

// A new record, an equal score and a zero score. Only the first changes the stored value, and its
// label still shows the old 100.
INSTANTIATE_TEST_SUITE_P(Player, GameOver,
                         ::testing::Values(Ending{120, 100, 120, "最好分数 : 100"},
                                           Ending{100, 100, 100, "最好分数 : 100"},
                                           Ending{0, 0, 0, "最好分数 : 0"}));

TEST_F(PlayerScene, AnEnemyWithoutAReceiverIsAnErrorAndTheGameOverStillRuns) {
    RecordingLog log;
    e->createObject("Crate").setTag("Enemy");
    // Exactly the full health: reaching 0 counts as death, with no need to go below it.
    ctl->ApplyDamage(2000);
    EXPECT_TRUE(log.contains(LogLevel::Error, "stopAttack"));
    // About 2.17 s, past the wait before the panel appears.
    frames(130);
    EXPECT_NE(e->find("GroupGameOver"), nullptr);
}

TEST_F(PlayerScene, OperationsNoPartCalls) {
    // 2 * 2 * 20 from the default jump height and gravity.
    EXPECT_FLOAT_EQ(ctl->CalculateJumpVerticalSpeed(), std::sqrt(80.0f));
    ctl->ApplyDamage(100);
    ctl->incHP();
    EXPECT_EQ(ctl->hp, 2000);
    EXPECT_EQ(ctl->hpBar->transform().localScale().x, 1.0f);
}

}  // namespace
