#include "weapons/WeaponPistolAndScar.h"

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "engine/timing.h"
#include "game_state/Static.h"
#include "player/CNMouseLook.h"
#include "player/UIMyPanel.h"
#include "weapons/Firearm.h"
#include "weapons/PlayAudioClip.h"

void WeaponPistolAndScar::describe(rd::Describe<WeaponPistolAndScar>& d) {
    using W = WeaponPistolAndScar;
    d.field("touchCtrl", &W::touchCtrl)
        .field("weaponAnim", &W::weaponAnim)
        .field("soundDraw", &W::soundDraw)
        .field("soundEmpty", &W::soundEmpty)
        .field("soundFire", &W::soundFire)
        .field("soundReload", &W::soundReload)
        .field("layerMask", &W::layerMask)
        .field("muzzleFlash", &W::muzzleFlash)
        .field("muzzleLight", &W::muzzleLight)
        .field("damage", &W::damage)
        .field("bulletsPerMag", &W::bulletsPerMag)
        .field("magazines", &W::magazines)
        .field("fireRate", &W::fireRate)
        .field("fireRateFirstMode", &W::fireRateFirstMode)
        .field("fireRateSecondMode", &W::fireRateSecondMode)
        .field("reloadTime", &W::reloadTime)
        .field("reloadAnimSpeed", &W::reloadAnimSpeed)
        .field("drawTime", &W::drawTime)
        .field("range", &W::range)
        .field("force", &W::force)
        .field("baseInaccuracy", &W::baseInaccuracy)
        .field("baseInaccuracyAIM", &W::baseInaccuracyAIM)
        .field("baseInaccuracyHIP", &W::baseInaccuracyHIP)
        .field("inaccuracyIncreaseOverTime", &W::inaccuracyIncreaseOverTime)
        .field("inaccuracyDecreaseOverTime", &W::inaccuracyDecreaseOverTime)
        .field("maximumInaccuracy", &W::maximumInaccuracy)
        .field("maxInaccuracyHIP", &W::maxInaccuracyHIP)
        .field("maxInaccuracyAIM", &W::maxInaccuracyAIM)
        .field("triggerTime", &W::triggerTime)
        .field("aiming", &W::aiming)
        .field("curVect", &W::curVect)
        .field("aimSpeed", &W::aimSpeed)
        .field("zoomSpeed", &W::zoomSpeed)
        .field("FOV", &W::FOV)
        .field("bulletsLeft", &W::bulletsLeft)
        .field("m_LastFrameShot", &W::m_LastFrameShot)
        .field("nextFireTime", &W::nextFireTime)
        .field("reloading", &W::reloading)
        .field("draw", &W::draw)
        .field("playing", &W::playing)
        .field("selected", &W::selected)
        .field("isFiring", &W::isFiring)
        .field("adjustMaxCroshairSize", &W::adjustMaxCroshairSize)
        .field("player", &W::player)
        .field("flag", &W::flag)
        .field("mainCamera", &W::mainCamera)
        .field("textBullet", &W::textBullet)
        .field("shootAniName", &W::shootAniName)
        .field("walkAniName", &W::walkAniName)
        .field("runAniName", &W::runAniName)
        .field("idleAniName", &W::idleAniName)
        .field("reloadAniName", &W::reloadAniName);
    d.op("DrawWeapon", &W::DrawWeapon).op("fireSemi", &W::fireSemi);
    d.routine("fireOneBullet", &W::fireOneBullet)
        .routine("OutOfAmmo", &W::OutOfAmmo)
        .routine("Reload", &W::Reload)
        .routine("DrawWeapon1", &W::DrawWeapon1);
}

rd::Animation& WeaponPistolAndScar::anim() const { return weaponAnim->requireComponent<rd::Animation>(); }

void WeaponPistolAndScar::showBullets() { textBullet->text = std::to_string(bulletsLeft); }

void WeaponPistolAndScar::onEnable() {
    // An empty click cut short by a switch would otherwise keep the weapon silent for good.
    playing = false;
}

void WeaponPistolAndScar::onFirstFrame() {
    rd::Engine& e = object().engine();
    rd::Animation& a = anim();
    for (const auto& state : a.states())
        for (std::string* field : {&shootAniName, &walkAniName, &runAniName, &idleAniName, &reloadAniName})
            if (state->name().find(*field) != std::string::npos) *field = state->name();
    mainCamera = rd::Ref<rd::SceneObject>(&e.requireWithTag("MainCamera"));
    player = rd::Ref<rd::SceneObject>(&e.requireWithTag("Player"));
    weapons::showFlash(muzzleFlash, muzzleLight, false);
    textBullet = rd::Ref<rd::Text>(&weapons::ammunitionLabel());
    if (auto* idle = a.findState(idleAniName)) idle->wrapMode = rd::WrapMode::Loop;
    bulletsLeft = bulletsPerMag;
    if (!touchCtrl)
        touchCtrl =
            rd::Ref<rd::TouchControls>(&e.require("TouchControls").requireComponent<rd::TouchControls>());
    startRoutine(DrawWeapon1());
}

void WeaponPistolAndScar::onFrame() {
    if (rd::Input::getButton(UIMyPanel::FireBtn)) {
        fireSemi();
        if (bulletsLeft > 0) isFiring = true;
    }
    if (rd::Input::getButtonDown(UIMyPanel::ReloadBtn)) startRoutine(Reload());
    if (CNMouseLook::fireRateValue > 0) CNMouseLook::fireRateValue -= RECOIL_DECAY * rd::Time::deltaTime();
}

void WeaponPistolAndScar::onLateFrame() {
    weapons::flashInShotFrames(muzzleFlash, muzzleLight, m_LastFrameShot);
}

void WeaponPistolAndScar::DrawWeapon() { startRoutine(DrawWeapon1()); }

void WeaponPistolAndScar::fireSemi() {
    if (reloading || bulletsLeft <= 0) {
        if (bulletsLeft == 0) startRoutine(OutOfAmmo());
        return;
    }
    float now = rd::Time::time();
    if (nextFireTime < now - fireRate) nextFireTime = now - rd::Time::deltaTime();
    while (nextFireTime < now) {
        startRoutine(fireOneBullet());
        nextFireTime = now + fireRate;
        // A rate of 0 or less would never leave the loop: one shot per frame at most.
        if (fireRate <= 0) break;
    }
}

rd::Routine WeaponPistolAndScar::fireOneBullet() {
    if (nextFireTime > rd::Time::time() || draw) {
        if (bulletsLeft <= 0) startRoutine(OutOfAmmo());
        co_return;
    }
    weapons::shoot(transform().position(), mainCamera->transform(), 1, range, layerMask, muzzleFlash);
    weapons::PlayAudioClip(soundFire, transform().position(), 1);
    m_LastFrameShot = static_cast<int>(rd::Time::frameCount());
    rd::Animation& a = anim();
    a.rewind("shoot1");
    a.play("shoot1");
    --bulletsLeft;
    showBullets();
    CNMouseLook::fireRateValue += RECOIL;
}

rd::Routine WeaponPistolAndScar::OutOfAmmo() {
    if (reloading || playing) co_return;
    playing = true;
    weapons::PlayAudioClip(soundEmpty, transform().position(), 1);
    rd::Animation& a = anim();
    a.rewind("shoot1");
    a.play("shoot1");
    co_await rd::waitSeconds(0.2);
    playing = false;
}

rd::Routine WeaponPistolAndScar::Reload() {
    if (reloading) co_return;
    Static::canChangeWP = false;
    reloading = true;
    if (magazines > 0 && bulletsLeft != bulletsPerMag) {
        rd::Animation& a = anim();
        if (auto* clip = a.findState(reloadAniName)) clip->speed = reloadAnimSpeed;
        a.crossFade(reloadAniName, 0.3f);
        weapons::PlayAudioClip(soundReload, transform().position(), 1);
        co_await rd::waitSeconds(reloadTime);
        anim().crossFade(idleAniName, 0.3f);
        bulletsLeft = bulletsPerMag;
        showBullets();
    }
    reloading = false;
    Static::canChangeWP = true;
    isFiring = false;
}

rd::Routine WeaponPistolAndScar::DrawWeapon1() {
    Static::canChangeWP = false;
    draw = true;
    weapons::PlayAudioClip(soundDraw, transform().position(), 1);
    anim().play("mdraw");
    co_await rd::waitSeconds(drawTime);
    reloading = false;
    draw = false;
    selected = true;
    Static::canChangeWP = true;
    showBullets();
}
