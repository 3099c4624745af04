/*
 * Holds the firing cycle shared by the guns, plus helpers for the shot and its flash. While the
 * fire button is held, onFrame calls fireSemi, which paces the shots and starts fireOneBullet;
 * that launches a bullet, plays sound and clip, and lowers the count. Each shot also records its
 * frame number, from which onLateFrame decides whether the flash shows. Recoil collects in the
 * static CNMouseLook::fireRateValue, raised per shot and drained in onFrame. Reload and
 * DrawWeapon1 steer the cycle through the reloading and draw flags.
 */
#include "weapons/Firearm.h"

#include "engine/random.h"
#include "engine/timing.h"
#include "player/CNMouseLook.h"
#include "player/UIMyPanel.h"
#include "weapons/MyBullet.h"
#include "weapons/PlayAudioClip.h"

void Firearm::describe(rd::Describe<Firearm>& d) {
    using W = Firearm;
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

rd::Animation& Firearm::anim() const { return weaponAnim->requireComponent<rd::Animation>(); }

void Firearm::showBullets() { textBullet->text = std::to_string(bulletsLeft); }

void Firearm::onEnable() {
    // An empty click cut short by a switch would otherwise keep the weapon silent for good.
    playing = false;
}

void Firearm::onFrame() {
    if (rd::Input::getButton(UIMyPanel::FireBtn)) {
        fireSemi();
        if (bulletsLeft > 0) isFiring = true;
    }
    if (rd::Input::getButtonDown(UIMyPanel::ReloadBtn)) startRoutine(Reload());
    // Drains at a constant rate and stops once the value is no longer positive, so it can end
    // slightly below zero.
    if (CNMouseLook::fireRateValue > 0) CNMouseLook::fireRateValue -= RECOIL_DECAY * rd::Time::deltaTime();
}

void Firearm::onLateFrame() { weapons::flashInShotFrames(muzzleFlash, muzzleLight, m_LastFrameShot); }

void Firearm::DrawWeapon() { startRoutine(DrawWeapon1()); }

void Firearm::fireSemi() {
    if (reloading || bulletsLeft <= 0) {
        // Also reached while reloading with an empty magazine; OutOfAmmo then returns at once.
        if (bulletsLeft == 0) startRoutine(OutOfAmmo());
        return;
    }
    float now = rd::Time::time();
    // After a pause the old time is moved to just before now, so the next press fires immediately.
    // With a rate of 0.1 at time 5, a stored 2 is moved up, while 4.95 is kept.
    if (nextFireTime < now - fireRate) nextFireTime = now - rd::Time::deltaTime();
    while (nextFireTime < now) {
        startRoutine(fireOneBullet());
        // Set after the routine has started, because fireOneBullet refuses to shoot while this
        // time lies ahead. A positive rate then ends the loop after one pass.
        nextFireTime = now + fireRate;
        // A rate of 0 or less would never leave the loop: one shot per frame at most.
        if (fireRate <= 0) break;
    }
}

rd::Routine Firearm::fireOneBullet() {
    if (nextFireTime > rd::Time::time() || draw) {
        if (bulletsLeft <= 0) startRoutine(OutOfAmmo());
        co_return;
    }
    weapons::shoot(transform().position(), mainCamera->transform(), shotSpread(), range, layerMask,
                   muzzleFlash);
    weapons::PlayAudioClip(soundFire, transform().position(), 1);
    m_LastFrameShot = static_cast<int>(rd::Time::frameCount());
    rd::Animation& a = anim();
    // Rewinding makes the clip start over when shots come faster than it lasts.
    a.rewind(shootClip_);
    a.play(shootClip_);
    --bulletsLeft;
    showBullets();
    CNMouseLook::fireRateValue += recoil_;
}

rd::Routine Firearm::OutOfAmmo() {
    // The playing flag limits the empty click to one per 0.2 seconds while the button is held.
    if (reloading || playing) co_return;
    playing = true;
    weapons::PlayAudioClip(soundEmpty, transform().position(), 1);
    rd::Animation& a = anim();
    a.rewind(shootClip_);
    a.play(shootClip_);
    co_await rd::waitSeconds(0.2);
    playing = false;
}

namespace weapons {

rd::SceneObject* shoot(const glm::vec3& from, const rd::Transform& camera, float spreadScale, float range,
                       std::uint32_t mask, const rd::Ref<rd::MeshRenderer>& muzzleFlash) {
    // The offsets apply at distance 1 in front of the camera: a scale of 1.05 gives at most 0.0105
    // per axis, about 0.6 degrees.
    float x = rd::Random::range(-0.01f, 0.01f) * spreadScale;
    float y = rd::Random::range(-0.01f, 0.01f) * spreadScale;
    glm::vec3 aim = camera.transformDirection(glm::vec3(x, y, 1));
    // The ray follows the camera's aim, but the bullet leaves from the muzzle, so its direction is
    // taken anew towards the point hit. The flash reference must be set here, whereas showFlash
    // skips an empty one.
    glm::vec3 muzzle = muzzleFlash->transform().position();
    glm::vec3 dir = aim;
    if (auto hit = rd::Physics::raycast(from, aim, range, mask)) {
        glm::vec3 d = hit->point - muzzle;
        float len = glm::length(d);
        // A hit at the muzzle itself has no direction: keep the aim.
        if (len > 1e-6f) dir = d / len;
    }
    return MyBullet::launch("Bullet", muzzle, dir);
}

void showFlash(const rd::Ref<rd::MeshRenderer>& flash, const rd::Ref<rd::Light>& light, bool on) {
    if (auto* f = flash.get()) f->setEnabled(on);
    if (auto* l = light.get()) l->setEnabled(on);
}

void flashInShotFrames(const rd::Ref<rd::MeshRenderer>& flash, const rd::Ref<rd::Light>& light,
                       int lastFrameShot) {
    // True only in the frame of the shot, so the next late frame turns the flash off again.
    bool on = lastFrameShot == static_cast<int>(rd::Time::frameCount());
    if (on) {
        // A random roll keeps successive flashes from looking the same.
        if (auto* f = flash.get())
            f->transform().setLocalRotation(rd::eulerToQuat({0, 0, rd::Random::range(0.0f, 360.0f)}));
    }
    showFlash(flash, light, on);
}

}  // namespace weapons
