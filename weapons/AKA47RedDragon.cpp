#include "weapons/AKA47RedDragon.h"

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/timing.h"
#include "game_state/Static.h"
#include "player/CNMouseLook.h"
#include "player/UIMyPanel.h"
#include "weapons/Firearm.h"
#include "weapons/PlayAudioClip.h"

void AKA47RedDragon::describe(rd::Describe<AKA47RedDragon>& d) {
    using W = AKA47RedDragon;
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
        .field("reloadTime", &W::reloadTime)
        .field("reloadAnimSpeed", &W::reloadAnimSpeed)
        .field("drawTime", &W::drawTime)
        .field("range", &W::range)
        .field("force", &W::force)
        .field("triggerTime", &W::triggerTime)
        .field("aiming", &W::aiming)
        .field("curVect", &W::curVect)
        .field("aimSpeed", &W::aimSpeed)
        .field("bulletsLeft", &W::bulletsLeft)
        .field("m_LastFrameShot", &W::m_LastFrameShot)
        .field("nextFireTime", &W::nextFireTime)
        .field("reloading", &W::reloading)
        .field("draw", &W::draw)
        .field("playing", &W::playing)
        .field("isFiring", &W::isFiring)
        .field("adjustMaxCroshairSize", &W::adjustMaxCroshairSize)
        .field("player", &W::player)
        .field("flag", &W::flag)
        .field("textBullet", &W::textBullet)
        .field("mainCamera", &W::mainCamera);
    d.op("DrawWeapon", &W::DrawWeapon).op("fireSemi", &W::fireSemi);
    d.routine("fireOneBullet", &W::fireOneBullet)
        .routine("OutOfAmmo", &W::OutOfAmmo)
        .routine("Reload", &W::Reload)
        .routine("DrawWeapon1", &W::DrawWeapon1);
}

rd::Animation& AKA47RedDragon::anim() const { return weaponAnim->requireComponent<rd::Animation>(); }

void AKA47RedDragon::showBullets() { textBullet->text = std::to_string(bulletsLeft); }

void AKA47RedDragon::onEnable() { playing = false; }

void AKA47RedDragon::onFirstFrame() {
    rd::Engine& e = object().engine();
    if (!touchCtrl)
        touchCtrl =
            rd::Ref<rd::TouchControls>(&e.require("TouchControls").requireComponent<rd::TouchControls>());
    player = rd::Ref<rd::SceneObject>(&e.requireWithTag("Player"));
    mainCamera = rd::Ref<rd::SceneObject>(&e.requireWithTag("MainCamera"));
    weapons::showFlash(muzzleFlash, muzzleLight, false);
    rd::Animation& a = anim();
    if (auto* idle = a.findState("idle")) idle->wrapMode = rd::WrapMode::Loop;
    for (const char* name : {"idle", "draw", "shoot", "reload"})
        if (auto* s = a.findState(name)) s->speed = CLIP_SPEED;
    bulletsLeft = bulletsPerMag;
    textBullet = rd::Ref<rd::Text>(&weapons::ammunitionLabel());
}

void AKA47RedDragon::onFrame() {
    if (rd::Input::getButton(UIMyPanel::FireBtn)) {
        fireSemi();
        if (bulletsLeft > 0) isFiring = true;
    }
    if (rd::Input::getButtonDown(UIMyPanel::ReloadBtn)) startRoutine(Reload());
    if (CNMouseLook::fireRateValue > 0) CNMouseLook::fireRateValue -= RECOIL_DECAY * rd::Time::deltaTime();
}

void AKA47RedDragon::onLateFrame() { weapons::flashInShotFrames(muzzleFlash, muzzleLight, m_LastFrameShot); }

void AKA47RedDragon::DrawWeapon() { startRoutine(DrawWeapon1()); }

void AKA47RedDragon::fireSemi() {
    if (reloading || bulletsLeft <= 0) {
        if (bulletsLeft == 0) startRoutine(OutOfAmmo());
        return;
    }
    float now = rd::Time::time();
    if (nextFireTime < now - fireRate) nextFireTime = now - rd::Time::deltaTime();
    while (nextFireTime < now) {
        startRoutine(fireOneBullet());
        nextFireTime = now + fireRate;
        if (fireRate <= 0) break;
    }
}

rd::Routine AKA47RedDragon::fireOneBullet() {
    if (nextFireTime > rd::Time::time() || draw) {
        if (bulletsLeft <= 0) startRoutine(OutOfAmmo());
        co_return;
    }
    weapons::shoot(transform().position(), mainCamera->transform(), triggerTime, range, layerMask,
                   muzzleFlash);
    weapons::PlayAudioClip(soundFire, transform().position(), 1);
    m_LastFrameShot = static_cast<int>(rd::Time::frameCount());
    rd::Animation& a = anim();
    a.rewind("shoot");
    a.play("shoot");
    --bulletsLeft;
    showBullets();
    CNMouseLook::fireRateValue += RECOIL;
}

rd::Routine AKA47RedDragon::OutOfAmmo() {
    if (reloading || playing) co_return;
    playing = true;
    weapons::PlayAudioClip(soundEmpty, transform().position(), 1);
    rd::Animation& a = anim();
    a.rewind("shoot");
    a.play("shoot");
    co_await rd::waitSeconds(0.2);
    playing = false;
}

rd::Routine AKA47RedDragon::Reload() {
    if (reloading) co_return;
    Static::canChangeWP = false;
    reloading = true;
    anim().play("reload", rd::PlayMode::StopAll);
    weapons::PlayAudioClip(soundReload, transform().position(), 1);
    co_await rd::waitSeconds(reloadTime);
    bulletsLeft = bulletsPerMag;
    showBullets();
    reloading = false;
    Static::canChangeWP = true;
    isFiring = false;
}

rd::Routine AKA47RedDragon::DrawWeapon1() {
    draw = true;
    Static::canChangeWP = false;
    weapons::PlayAudioClip(soundDraw, transform().position(), 1);
    anim().play("draw");
    co_await rd::waitSeconds(drawTime);
    reloading = false;
    draw = false;
    Static::canChangeWP = true;
    showBullets();
}
