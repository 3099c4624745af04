/*
 * Physics steps turn the input axes into body velocity and start jumps, collision callbacks pick
 * the weapon clip and the footsteps, and frames run down the blood overlay's timer. These parts
 * meet in a few fields: touching() sets grounded and a jump clears it, while isMoving is written
 * by the physics step and read on the next contact. ApplyDamage takes health down to the game
 * over, which runs as a routine. onFirstFrame has to resolve the camera, bar and overlay before
 * the other methods use them.
 */
#include "player/CNController.h"

#include <algorithm>
#include <climits>

#include <cmath>

#include "enemies/SpawEnemy.h"
#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "engine/timing.h"
#include "player/CNMouseLook.h"
#include "player/UIMyPanel.h"

void CNController::describe(rd::Describe<CNController>& d) {
    d.field("movementSpeed", &CNController::movementSpeed)
        .field("touchCtrl", &CNController::touchCtrl)
        .field("inAirControl", &CNController::inAirControl)
        .field("maxVelocityChange", &CNController::maxVelocityChange)
        .field("mainCameraGO", &CNController::mainCameraGO)
        .field("jumpHeight", &CNController::jumpHeight)
        .field("gravity", &CNController::gravity)
        .field("grounded", &CNController::grounded)
        .field("sliding", &CNController::sliding)
        .field("speed", &CNController::speed)
        .field("walkSpeed", &CNController::walkSpeed)
        .field("limitDiagonalSpeed", &CNController::limitDiagonalSpeed)
        .field("rayDistance", &CNController::rayDistance)
        .field("playerWeapons", &CNController::playerWeapons)
        .field("concrete", &CNController::concrete)
        .field("hp", &CNController::hp)
        .field("hp0", &CNController::hp0)
        .field("hpBar", &CNController::hpBar)
        .field("transformCam", &CNController::transformCam)
        .field("deadPlayer", &CNController::deadPlayer)
        .field("imgBlood", &CNController::imgBlood)
        .field("timeDamage", &CNController::timeDamage)
        .field("isMoving", &CNController::isMoving)
        .field("step", &CNController::step)
        .field("audioStepLengthWalk", &CNController::audioStepLengthWalk);
    d.op("ApplyDamage", &CNController::ApplyDamage)
        .op("incHP", &CNController::incHP)
        .op("HitJumpPad", &CNController::HitJumpPad)
        .op("CalculateJumpVerticalSpeed", &CNController::CalculateJumpVerticalSpeed)
        .op("showToast", &CNController::showToastOp);
    d.routine("WalkOnCMap", &CNController::WalkOnCMap)
        .routine("showGameOver", &CNController::showGameOver)
        .routine("showQC", &CNController::showQC)
        .routine("showT", &CNController::showT);
}

namespace {
// The path is relative to the root object "Canvas", which is looked up anew on each call, so no
// reference to it is kept across scenes.
rd::Transform& canvasChild(std::string_view path) {
    return rd::Engine::current().require("Canvas").transform().require(path);
}
}  // namespace

void CNController::onFirstFrame() {
    rd::Engine& e = object().engine();
    if (!touchCtrl)
        touchCtrl =
            rd::Ref<rd::TouchControls>(&e.require("TouchControls").requireComponent<rd::TouchControls>());
    transformCam = rd::Ref<rd::SceneObject>(&e.requireWithTag("MainCamera"));
    hpBar = rd::Ref<rd::SceneObject>(&canvasChild("SimPanel/HP").require("Image").object());
    // Health starts full whatever value the scene gave hp.
    hp = hp0;
    imgBlood = rd::Ref<rd::Image>(&canvasChild("Damage").object().requireComponent<rd::Image>());
    requireComponent<rd::Rigidbody>().freezeRotation = true;
    // Reaches from the middle of the capsule to its foot plus 0.1 of slack: a capsule 2 high gives
    // 1.1. The jump test casts its ray this far.
    rayDistance = requireComponent<rd::CapsuleCollider>().height * 0.5f + 0.1f;
}

void CNController::onPhysicsStep() {
    auto& body = requireComponent<rd::Rigidbody>();
    rd::Transform& cam = transformCam->transform();
    float h = rd::Input::getAxis("Horizontal");
    float v = rd::Input::getAxis("Vertical");
    if (grounded) {
        float f = 1;
        if (h == 0 || v == 0) {
            isMoving = false;
        } else {
            isMoving = true;
            // Brings a full diagonal back to the length of a straight push: h = v = 1 has length
            // 1.4142, and times 0.7071 that is about 1.
            f = limitDiagonalSpeed ? 0.7071f : 1.0f;
        }
        glm::vec3 w = cam.transformDirection(glm::vec3(h * f, 0, v * f)) * speed;
        // Forward is where the camera looks, so the vertical part is dropped; otherwise looking up
        // or down would push the body off or into the ground.
        w.y = 0;
        body.setVelocity({w.x, 0, w.z});
        if (grounded && rd::Input::getButtonDown(UIMyPanel::JumpBtn)) {
            // Contact alone sets grounded, and in this file nothing but a jump clears it, so the
            // ray confirms that there is something under the feet at this moment.
            if (rd::Physics::raycast(transform().position(), glm::vec3(0, -1, 0), rayDistance)) {
                grounded = false;
                // The force acts for one step and is scaled by mass, so every body gains the same
                // speed, 420 times the step length: 8.4 for a step of 0.02 s.
                body.addForce(glm::vec3(0, 420 * body.mass, 0), rd::ForceMode::Force);
            }
        }
        // Takes effect from the next grounded step, so the first one still moves at the initial
        // speed.
        speed = walkSpeed;
    } else {
        glm::vec3 d = cam.transformDirection(glm::vec3(h, 0, v));
        body.setVelocity(d * inAirControl * rd::Time::deltaTime());
    }
}

// Runs on the first contact and again for as long as it lasts. The step flag therefore guards the
// footsteps: without it, every callback would start another overlapping sound routine.
void CNController::touching() {
    grounded = true;
    auto& anim = playerWeapons->requireComponent<rd::Animation>();
    if (isMoving) {
        anim.crossFade("Run_d1", 0.3f, rd::PlayMode::StopSameLayer);
        if (step) startRoutine(WalkOnCMap());
    } else {
        anim.crossFade("IdleBreath");
    }
}

rd::Routine CNController::WalkOnCMap() {
    // Cleared before the check below, so an empty sound list throws once: step then stays false
    // and touching() does not start the routine again.
    step = false;
    if (concrete.empty()) throw rd::SetupError("CNController.concrete has no footstep sounds");
    auto& source = requireComponent<rd::AudioSource>();
    source.clip = concrete[rd::Random::range(0, static_cast<int>(concrete.size()))];
    source.volume = 1;
    source.play();
    // Sets the pace of the footsteps: step stays false for audioStepLengthWalk seconds, and the
    // next contact while moving starts a new sound.
    co_await rd::waitSeconds(audioStepLengthWalk);
    step = true;
}

void CNController::onFrame() {
    // ApplyDamage sets the timer to 2, so the overlay stays for two seconds after the latest hit;
    // a new hit restarts the time and does not add to it.
    if (timeDamage > 0) {
        timeDamage -= rd::Time::deltaTime();
        showBlood(true);
    } else {
        showBlood(false);
    }
}

void CNController::showBlood(bool on) { imgBlood->setEnabled(on); }

void CNController::setBar(float fraction) { hpBar->transform().setLocalScale({fraction, 1, 1}); }

// Calls after death return at once, so the game over starts a single time. With hp0 at 2000,
// damage of 500 leaves 1500 and a bar of 0.75. Damage of 5000 gives -3000 for a moment, which is
// why health and bar are both set to 0 further down.
void CNController::ApplyDamage(int dam) {
    if (hp <= 0) return;
    // Saturating: damage of any size (a negative one heals) never overflows the health.
    hp = static_cast<int>(std::clamp<long long>(static_cast<long long>(hp) - dam, INT_MIN, INT_MAX));
    setBar(static_cast<float>(hp) / static_cast<float>(hp0));
    timeDamage = 2;
    showBlood(true);
    if (hp > 0) return;
    hp = 0;
    setBar(0);
    // A disabled controller gets no more frames, so the blood overlay switched on above stays
    // visible. The game-over routine started below still runs.
    setEnabled(false);
    if (auto* look = getComponent<CNMouseLook>()) look->setEnabled(false);
    // An enemy with no stopAttack is reported as an error, and the game over still follows.
    for (rd::SceneObject* enemy : object().engine().findAllWithTag("Enemy"))
        enemy->sendMessage("stopAttack", {}, rd::SendMode::RequireReceiver);
    startRoutine(showGameOver());
}

void CNController::incHP() {
    hp = hp0;
    setBar(1);
}

void CNController::HitJumpPad(float velocity) {
    auto& body = requireComponent<rd::Rigidbody>();
    body.setVelocity(body.velocity() + glm::vec3(0, 0, velocity));
}

// From v² = 2gh: the default height 2 and gravity 20 give the root of 80, about 8.94. The jump in
// onPhysicsStep does not use it.
float CNController::CalculateJumpVerticalSpeed() { return std::sqrt(2 * jumpHeight * gravity); }

void CNController::showToast(const std::string&) {}

rd::Routine CNController::showGameOver() {
    co_await rd::waitSeconds(2);
    rd::Engine& e = object().engine();
    e.require("TouchControls").requireComponent<rd::TouchControls>().disableControls();
    // The panel is still inactive here; the lookup goes through the canvas's transform, which
    // finds inactive children too.
    rd::Transform& over = canvasChild("SimPanel/GroupGameOver");
    over.object().setActive(true);
    over.require("BG/TextScore").object().requireComponent<rd::Text>().text =
        "你的分数 : " + std::to_string(SpawEnemy::score);
    // Read before the new record is stored, so the label shows the previous best: a score of 120
    // against 100 stores 120 and displays 100. An equal score stores nothing.
    int best = rd::Settings::getInt("bestscore", 0);
    if (SpawEnemy::score > best) {
        rd::Settings::setInt("bestscore", SpawEnemy::score);
        rd::Settings::flush();
    }
    over.require("BG/TextBestScore").object().requireComponent<rd::Text>().text =
        "最好分数 : " + std::to_string(best);
    startRoutine(showQC());
}

rd::Routine CNController::showQC() { co_await rd::waitSeconds(1); }

rd::Routine CNController::showT() { co_await rd::waitSeconds(2); }
