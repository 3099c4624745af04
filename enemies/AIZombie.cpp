/*
 * Runs a melee enemy as a small state machine: it walks between random nodes until it spots the
 * player, then follows and strikes, and on losing sight it runs to where the player stands before
 * patrolling again. The frame step sets the agent's goal and state, and the late step passes the
 * agent's resulting speed to the animator. A strike raises isAttacking, which blocks further turns
 * and strikes until it is cleared from outside this code. Damage arrives by message, and the
 * killing blow scores and schedules the return to the pool.
 */
#include "enemies/AIZombie.h"

#include <cmath>

#include "enemies/SpawEnemy.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "game_state/ObjectPooler.h"
#include "game_state/Static.h"

void AIZombie::describe(rd::Describe<AIZombie>& d) {
    d.field("animator", &AIZombie::animator);
    d.op("damage", &AIZombie::damage).op("Shoot", &AIZombie::Shoot).routine("Shoot", &AIZombie::shootByName);
}

void AIZombie::onCreate() {
    // Must come first: it finds anim and turns shootAniName into the full clip name used as the
    // key below.
    findSharedParts();
    rd::Animation& a = *anim.checked("AIZombie.anim");
    rd::AnimationState& strike = a[shootAniName];
    // On its own layer and limited to the bone and its descendants, the strike can play over the
    // walking or running clip.
    strike.layer = 5;
    strike.addMixingTransform(bone.checked("AIZombie.bone")->transform(), true);
    a.stop();
    lastPos = player().transform().position();
    state = GOTOLASTPOSTARGET;
    timeGoHide = rd::Random::range(5.0f, 12.0f);
    // At level 1 a starting 200 becomes 210 here and 230 in the first onEnable.
    hp = hp + 10 * Static::level;
    hhp = hp;
    mTransform = rd::Ref<rd::SceneObject>(&object());
    sphereCollider = rd::Ref<rd::SphereCollider>(getComponent<rd::SphereCollider>());
}

void AIZombie::onEnable() {
    forgetSight();
    state = GOTOLASTPOSTARGET;
    // The goal is also the starting position, so the first patrol frame already counts as near the
    // goal and picks another node.
    targetRandom = randomNode();
    own().setPosition(targetRandom);
    hp = hp + 20 * Static::level;
    hhp = hp;
    if (rd::NavMeshAgent* a = agent.get()) {
        a->setEnabled(true);
        if (a->isStopped()) a->resume();
        a->speed = speed;
        a->setDestination(targetRandom);
    }
    setBody(0.1f, true);
    if (auto* s = sphereCollider.get()) s->setEnabled(false);
    if (auto* capsule = getComponent<rd::CapsuleCollider>()) capsule->setEnabled(true);
}

void AIZombie::onFrame() {
    switch (state) {
        case GOTOLASTPOSTARGET: {
            // Spotting may switch to ATTACK here, yet the rest of this case still runs; the chase
            // begins in the next frame.
            checkAttackPlayer();
            if (nearGoal()) {
                targetRandom = randomNode();
                rd::NavMeshAgent& a = *agent.checked("AIZombie.agent");
                a.resume();
                a.setDestination(targetRandom);
                crossFadeClip(walkAniName);
                a.speed = speed;
                if (auto* s = sphereCollider.get()) s->setEnabled(false);
            }
            break;
        }
        case ATTACK: {
            rd::NavMeshAgent& a = *agent.checked("AIZombie.agent");
            if (CanSeeTarget()) {
                if (auto* s = sphereCollider.get()) s->setEnabled(true);
                const glm::vec3 playerAt = player().transform().position();
                const float dist = horizontalDistanceToPlayer();
                const float angle = angleTo(playerAt);
                // The distance left counts on to where the player is now: a stopped agent keeps the
                // path it had, so a player stepping back would otherwise leave the zombie standing.
                const float left = a.remainingDistance() + glm::distance(a.destination(), playerAt);
                // With 0 left on the old path and the player 4 from its end, left is 4: above a
                // stoppingDistance of 1.6, so the agent resumes.
                if (left <= a.stoppingDistance) {
                    a.stop();
                } else {
                    a.resume();
                    a.setDestination(playerAt);
                }
                // No turn or strike while the new path is still being computed.
                if (a.pathPending()) break;
                if (dist <= shootRange && !isAttacking) {
                    // The turn is immediate but uses up this frame, so the strike follows in a
                    // later one.
                    if (angle < shootAngle)
                        Shoot();
                    else
                        RotateTowards(playerAt);
                }
            } else {
                a.setEnabled(true);
                a.speed = runSpeed;
                a.resume();
                if (auto* s = sphereCollider.get()) s->setEnabled(false);
                crossFadeClip(runAniName);
                state = GOTOLASTPOSTARGET;
                // A snapshot: the goal doesn't follow the player afterwards, though patrol keeps
                // looking for him.
                targetRandom = player().transform().position();
                a.setDestination(targetRandom);
            }
            break;
        }
        default:
            break;
    }
}

void AIZombie::onLateFrame() {
    if (rd::Animator* an = animator.get()) {
        const rd::NavMeshAgent* a = agent.get();
        an->setFloat("Speed", a ? glm::length(a->velocity()) : 0.0f);
    }
}

void AIZombie::RotateTowards(glm::vec3 position) {
    crossFadeClip(runAniName);
    glm::vec3 d = position - own().position();
    d.y = 0;
    // Almost directly above or below there is no usable direction, so the facing stays.
    if (glm::length(d) < 0.1f) return;
    // Yaw is measured from +z towards +x: d = (3, 0, 0) gives 90 degrees.
    own().setRotation(glm::angleAxis(std::atan2(d.x, d.z), glm::vec3(0.0f, 1.0f, 0.0f)));
}

void AIZombie::Shoot() {
    // Set before the ray, so a miss also has to wait before the next strike.
    isAttacking = true;
    if (fireSound) audioSource.checked("AIZombie.audioSource")->playOneShot(fireSound);
    agent.checked("AIZombie.agent")->stop();
    blendClip(shootAniName, 5);
    animator.checked("AIZombie.animator")->setTrigger("Attack");
    const glm::vec3 from = own().position() + glm::vec3(0.0f, 3.0f, 0.0f);
    auto hit = rd::Physics::raycast(from, own().forward(), 5.0f, layerMask);
    if (!hit) return;
    // Without a pool or a free "Blood" object only the effect is lost; the damage below is still
    // sent.
    if (ObjectPooler* pool = ObjectPooler::SharedInstance.get())
        if (rd::SceneObject* blood = pool->GetPooledObject("Blood")) {
            blood->setActive(true);
            blood->transform().setPositionAndRotation(hit->point, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        }
    player().sendMessage("ApplyDamage", rd::Value(10));
}

rd::Routine AIZombie::shootByName() {
    Shoot();
    co_return;
}

void AIZombie::damage(int dam) {
    // True for the killing blow only, so the score and the timer below happen once per life.
    if (!takeDamage(dam)) return;
    if (auto* s = sphereCollider.get()) s->setEnabled(false);
    animator.checked("AIZombie.animator")->setTrigger("Die");
    SpawEnemy::ins.checked("SpawEnemy.ins")->addScore(100);
    invoke("disableObject", 5);
}
