/*
 * Supplies this weapon's setup, reload and draw, while firing stays in Firearm. The flags set here
 * steer that shared code: reloading stops fireSemi, draw stops fireOneBullet, and
 * Static::canChangeWP is held false while either routine waits.
 */
#include "weapons/AKA47RedDragon.h"

#include "engine/animation.h"
#include "engine/engine.h"
#include "game_state/Static.h"
#include "weapons/PlayAudioClip.h"

void AKA47RedDragon::describe(rd::Describe<AKA47RedDragon>& d) {
    d.field("triggerTime", &AKA47RedDragon::triggerTime);
}

void AKA47RedDragon::onFirstFrame() {
    rd::Engine& e = object().engine();
    // A reference that is already set is kept; the scene is searched only when there is none.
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

rd::Routine AKA47RedDragon::Reload() {
    // A second press during a reload must not restart the clip and the wait.
    if (reloading) co_return;
    Static::canChangeWP = false;
    reloading = true;
    anim().play("reload", rd::PlayMode::StopAll);
    weapons::PlayAudioClip(soundReload, transform().position(), 1);
    co_await rd::waitSeconds(reloadTime);
    // Filled only after the wait, so the label shows the old count until the reload ends.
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
    // Clears a flag that may still be set, since fireSemi refuses to shoot while it is true.
    reloading = false;
    draw = false;
    Static::canChangeWP = true;
    showBullets();
}
