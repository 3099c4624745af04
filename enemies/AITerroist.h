#pragma once
// The armed enemy, a terrorist: patrols between navigation nodes, spots the player within
// attackRange (and less than 12 units above or below), closes in firing on the run, stands to
// fire aimed shots, hides at a random node after a spell of standing fire, and goes back to where
// it last saw the player. Pooled: every enabling starts a new life, and death returns it to the
// pool 5 seconds later. Its health bar floats over its head on the HUD canvas.
// Main thread only.
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace rd {
class Camera;
}

// Aligned to a cache line, with what every enemy reads every frame declared first: a frame of
// 120 enemies touches a few lines of each instead of most of its dozen.
class alignas(64) AITerroist : public rd::Component {
    RD_COMPONENT(AITerroist)
public:
    /// What the enemy is doing; polled once per frame. There are no values 0 and 6.
    enum State : std::int32_t {
        GOTOTARGET = 1,  ///< declared, never entered
        ATTACK = 2,      ///< the player is spotted: close in, turn, shoot on the run
        ATTACKSHOOT = 8,
        GOTOLASTPOSTARGET = 3,  ///< patrol to the current goal
        GOHIDE = 4,             ///< run to a random node after standing fire
        DEAD = 5,
        IDLE = 7,  ///< the player is dead
    };

    // ---- read every frame (the first line after the component's own) ----
    State state = GOTOLASTPOSTARGET;

protected:
    /// Current health.
    int hhp = 0;

public:
    /// Maximum health; grows at every enabling.
    int hp = 200;
    /// Units, horizontal: the player can be spotted up to this distance.
    float attackRange = 30;

protected:
    /// The current goal of navigation.
    glm::vec3 targetRandom{0.0f};

public:
    /// Layers seen by the line-of-sight cast (and by the zombie's strike ray).
    rd::LayerMask layerMask;

private:
    /// The frame of the last sight line and what it found (frame -1: none this life).
    long sightFrame_ = -1;
    bool sawTarget_ = false;

public:
    /// True while a shooting routine (or a zombie's strike) runs.
    bool isAttacking = false;

protected:
    /// The player's transform, found at creation.
    rd::Ref<rd::SceneObject> target;
    rd::Ref<rd::SceneObject> mTransform;
    rd::Ref<rd::NavMeshAgent> agent;
    /// This enemy's copy of the health bar, under the first child of "Canvas".
    rd::Ref<rd::SceneObject> hBar;
    rd::Ref<rd::RectTransform> hBarRect_;  // hBar's, looked up again when hBar changes
    rd::Ref<rd::SphereCollider> sphereCollider;

public:
    /// Units, horizontal: closer than this the enemy stands to fire.
    float shootRange = 15;
    /// Degrees: fires only when the player is this close to straight ahead.
    float shootAngle = 4;
    /// Units, horizontal: within this the enemy only turns.
    float dontComeCloserRange = 0;

protected:
    /// Seconds of standing fire since the player was last spotted.
    float timeGoHide = 0;

private:
    // The fill last set on the bar (and which bar): an unchanged health leaves the bar's child
    // unread.
    float shownFill_ = -1;
    rd::AliveWatch shownFillOn_;

public:
    rd::Ref<rd::Animation> anim;

    // ---- the rest: read when the enemy changes what it does ----
protected:
    rd::Ref<rd::AudioSource> audioSource;

public:
    /// The upper-body bone the shooting and idle clips are restricted to (with its descendants).
    rd::Ref<rd::SceneObject> bone;
    /// "WaypointPathfinder", found at creation; its children are the navigation nodes.
    rd::Ref<rd::SceneObject> nodeArrayPoints;
    /// Seconds of extra pause after each shot.
    float delayShootTime = 0.35f;
    /// Units per second: walking (agent and own steering).
    float speed = 5;
    /// Units per second: running (agent).
    float runSpeed = 6;
    /// Interpolation factor per second of own steering's turn.
    float rotationSpeed = 1;

protected:
    /// Set by jump; never cleared.
    bool jumping = false;
    glm::vec3 lastVisiblePlayerPosition{0.0f};
    /// Seconds spent standing still while steering itself.
    float timeCount = 0;
    /// Own position at the end of the previous own-steering step.
    glm::vec3 lastPos{0.0f};

private:
    float TIMERANDOMHIDE = 2;

public:
    /// Frames between an enemy's looks along its line of sight.
    static constexpr long kSightEvery = 3;
    /// Seconds of standing fire before hiding.
    float TIMEATTACK = 6;
    /// Not read: the terrorist's death awards no score.
    int scoreAdward = 50;

    rd::Asset<rd::AudioClip> fireSound;
    rd::Asset<rd::AudioClip> soundDie;
    rd::Asset<rd::AudioClip> hahaSound;
    /// The muzzle point; its object is the muzzle flash of a standing shot.
    rd::Ref<rd::SceneObject> muzzleFlash;
    /// The health-bar template: a UI object whose first child is the fill.
    rd::TemplateRef healthBar;

private:
    rd::RoutineId showHPCoroutine;
    rd::Camera* mainCameraThisFrame() const;

public:
    /// Name fragments of the clips, resolved to full clip names at creation. shootAniName also
    /// names the routine started for a standing shot ("Shoot" starts one; anything else none).
    std::string shootAniName = "Attack";
    std::string walkAniName = "walk";
    std::string runAniName = "run";
    std::string idleAniName = "idle";

    /// One jump per life: the running clip and an upward force of mass x 320.
    void jump();

    void onCreate() override;
    void onEnable() override;
    void onFrame() override;
    /// Hides the health bar: it lives on the HUD, not under the enemy, and would otherwise stay
    /// on screen while the enemy waits in the pool.
    void onDisable() override;

    /// The current health (for tests and dumps).
    int currentHealth() const { return hhp; }

protected:
    /// Line of sight: a line cast from 3.2 above the enemy to 1 above the player whose first hit
    /// is the player's own transform. Looked at again every kSightEvery frames (spread over the
    /// enemies by instance id); in between the last answer holds.
    bool CanSeeTarget();
    /// A new life sees afresh.
    void forgetSight() { sightFrame_ = -1; }
    /// Spotting: within attackRange, in sight and less than 12 units above or below: ATTACK.
    void checkAttackPlayer();
    /// Faces a point at once (yaw only).
    void RotateTowards(glm::vec3 position);
    /// Own steering towards a point (the agent off), with recovery to the nearest node when stuck.
    void MoveTowards(glm::vec3 position);
    void disableObject();
    rd::Routine ShootWhenRun();
    rd::Routine Shoot();

    // Shared by the zombie.
    /// The creation look-ups both enemies make first: the agent and audio source beside them,
    /// "WaypointPathfinder", the player (tag "Player"), the clip names.
    void findSharedParts();
    /// The position of a uniformly random navigation node.
    glm::vec3 randomNode() const;
    /// Clip-name resolution over the clips of anim, in the player's order.
    void resolveClipNames();
    float horizontalDistanceToPlayer() const;
    /// Degrees between the facing and the direction to p, both flattened.
    float angleTo(glm::vec3 p) const;
    void playClip(const std::string& name, rd::PlayMode mode = rd::PlayMode::StopSameLayer);
    void crossFadeClip(const std::string& name);
    void blendClip(const std::string& name, float weight = 1);
    /// The clip "dead" followed by a random digit 1..3, every other clip stopping.
    void playDeathClip();
    rd::SceneObject& player() const;
    rd::Transform& own() const;
    /// Within about 1.41 units of targetRandom horizontally.
    bool nearGoal() const;
    /// Takes `dam` off the current health. The blow that brings it to 0 runs the death both
    /// enemies share: the death sound, DEAD, the agent stopped, the body left to drift without
    /// gravity, the capsule off and a death clip; true for that blow only.
    bool takeDamage(int dam);
    /// The body's drag (linear and angular) and gravity: alive 0.1 with gravity, dead 5 without.
    void setBody(float drag, bool useGravity);

private:
    void damage(int dam);
    void stopAttack();
    /// A pooled "BulletEnemy" from the muzzle, aimed 1 unit above the player.
    void fireProjectile();
    void updateHealthBar();
};

RD_ENUM_NAMES(AITerroist::State, {AITerroist::GOTOTARGET, "GOTOTARGET"}, {AITerroist::ATTACK, "ATTACK"},
              {AITerroist::ATTACKSHOOT, "ATTACKSHOOT"}, {AITerroist::GOTOLASTPOSTARGET, "GOTOLASTPOSTARGET"},
              {AITerroist::GOHIDE, "GOHIDE"}, {AITerroist::DEAD, "DEAD"}, {AITerroist::IDLE, "IDLE"})
