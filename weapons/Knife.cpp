/*
 * Runs the knife as a chain of timed routines. A held fire button starts MeleeAttack, which hands
 * over to MeleeAttackHit for the ray test, and that routine ends the swing. The flag inAttack
 * spans the chain: it is set as the swing starts and cleared at its end, or when the knife is
 * enabled, so a held button cannot start a second swing over the first. Drawing has its own
 * routine, which keeps Static::canChangeWP false for one second so that WeaponManager ignores its
 * button meanwhile.
 */
#include "weapons/Knife.h"

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "game_state/Static.h"
#include "player/UIMyPanel.h"
#include "weapons/MyBullet.h"
#include "weapons/PlayAudioClip.h"

void Knife::describe(rd::Describe<Knife>& d) {
    d.field("touchCtrl", &Knife::touchCtrl)
        .field("weaponAnim", &Knife::weaponAnim)
        .field("idleAnim", &Knife::idleAnim)
        .field("meleeAttackRange", &Knife::meleeAttackRange)
        .field("meleeDamage", &Knife::meleeDamage)
        .field("meleeHitUntagged", &Knife::meleeHitUntagged)
        .field("meleeHitEnemy", &Knife::meleeHitEnemy)
        .field("inAttack", &Knife::inAttack)
        .field("axeHit", &Knife::axeHit)
        .field("DrawAnimation", &Knife::DrawAnimation)
        .field("soundAxeSlash", &Knife::soundAxeSlash)
        .field("force", &Knife::force)
        .field("mainCamera", &Knife::mainCamera)
        .field("layerMask", &Knife::layerMask)
        .field("textBullet", &Knife::textBullet);
    // WeaponManager sends "DrawWeapon" by this name to the weapon it shows, so the text must stay
    // the same on both sides.
    d.op("DrawWeapon", &Knife::DrawWeapon);
    d.routine("MeleeAttack", &Knife::MeleeAttack)
        .routine("MeleeAttackHit", &Knife::MeleeAttackHit)
        .routine("DrawWeapon1", &Knife::DrawWeapon1);
}

rd::Animation& Knife::anim() const { return weaponAnim->requireComponent<rd::Animation>(); }

void Knife::onEnable() {
    // A swing cut short by a switch never reached its end; the knife shown again swings afresh.
    inAttack = false;
}

void Knife::onFirstFrame() {
    rd::Engine& e = object().engine();
    if (!touchCtrl)
        touchCtrl =
            rd::Ref<rd::TouchControls>(&e.require("TouchControls").requireComponent<rd::TouchControls>());
    inAttack = false;
    mainCamera = rd::Ref<rd::SceneObject>(&e.requireWithTag("MainCamera"));
    textBullet = rd::Ref<rd::Text>(&weapons::ammunitionLabel());
    textBullet->text = "00";
}

void Knife::onFrame() {
    if (rd::Input::getButton(UIMyPanel::FireBtn) && !inAttack) {
        startRoutine("MeleeAttack");
        inAttack = true;
    }
}

void Knife::DrawWeapon() {
    if (textBullet) textBullet->text = "00";
    startRoutine("DrawWeapon1");
}

rd::Routine Knife::MeleeAttack() {
    // An empty clip list only leaves out the animation; the sound and the hit test still follow.
    if (!axeHit.empty())
        anim().crossFade(axeHit[rd::Random::range(0, static_cast<int>(axeHit.size()))], 0.3f);
    co_await rd::waitSeconds(0.5);
    weapons::PlayAudioClip(soundAxeSlash, transform().position(), 1);
    startRoutine("MeleeAttackHit");
}

rd::Routine Knife::MeleeAttackHit() {
    glm::vec3 forward = mainCamera->transform().forward();
    // The ray starts at the knife but runs along the camera's view. It is cast far beyond the
    // reach and cut down by the comparison: with a reach of 3, a hit at 2.9 counts and one at
    // exactly 3 does not.
    if (auto hit = rd::Physics::raycast(transform().position(), forward, RAY_LENGTH, layerMask);
        hit && hit->distance < meleeAttackRange) {
        if (hit->rigidbody) hit->rigidbody->addForceAtPosition(forward * force, hit->point);
        // The tag is read from the rigid body's object if there is one, since the collider may sit
        // on another object. The damage below starts from the collider's object instead and
        // travels up its parents.
        rd::SceneObject& struck = hit->rigidbodyObject ? *hit->rigidbodyObject : *hit->object;
        if (struck.compareTag("Terrain")) {
            if (rd::SceneObject* fx = MyBullet::pooled("Smoke")) {
                fx->setActive(true);
                fx->transform().setPositionAndRotation(hit->point, glm::quat(1, 0, 0, 0));
            }
        }
        if (struck.compareTag("Enemy")) {
            if (rd::SceneObject* fx = MyBullet::pooled("Blood")) {
                fx->setActive(true);
                fx->transform().setPositionAndRotation(hit->point, glm::quat(1, 0, 0, 0));
            }
            // The amount must stay a float: KnifeDamageReceiver drops every other kind of value.
            hit->object->sendMessageUpwards("ApplyDamage", meleeDamage);
        }
    }
    anim().crossFade(idleAnim, 0.3f);
    co_await rd::waitSeconds(0.5);
    inAttack = false;
}

rd::Routine Knife::DrawWeapon1() {
    Static::canChangeWP = false;
    weapons::PlayAudioClip(soundAxeSlash, transform().position(), 1);
    rd::Animation& a = anim();
    a.rewind(DrawAnimation);
    a.play(DrawAnimation);
    co_await rd::waitSeconds(1);
    Static::canChangeWP = true;
}
