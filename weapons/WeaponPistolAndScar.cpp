/*
 * Adds clip names, drawing and reloading to the firing that Firearm provides. The first frame
 * resolves the clip names and scene references, fills the magazine and starts the draw. Drawing
 * and reloading are timed routines that hold Static::canChangeWP false until they end, so
 * WeaponManager does not switch weapons halfway through.
 */
#include "weapons/WeaponPistolAndScar.h"

#include "engine/animation.h"
#include "engine/engine.h"
#include "game_state/Static.h"
#include "weapons/PlayAudioClip.h"

void WeaponPistolAndScar::describe(rd::Describe<WeaponPistolAndScar>& d) {
    using W = WeaponPistolAndScar;
    d.field("fireRateFirstMode", &W::fireRateFirstMode)
        .field("fireRateSecondMode", &W::fireRateSecondMode)
        .field("baseInaccuracy", &W::baseInaccuracy)
        .field("baseInaccuracyAIM", &W::baseInaccuracyAIM)
        .field("baseInaccuracyHIP", &W::baseInaccuracyHIP)
        .field("inaccuracyIncreaseOverTime", &W::inaccuracyIncreaseOverTime)
        .field("inaccuracyDecreaseOverTime", &W::inaccuracyDecreaseOverTime)
        .field("maximumInaccuracy", &W::maximumInaccuracy)
        .field("maxInaccuracyHIP", &W::maxInaccuracyHIP)
        .field("maxInaccuracyAIM", &W::maxInaccuracyAIM)
        .field("triggerTime", &W::triggerTime)
        .field("zoomSpeed", &W::zoomSpeed)
        .field("FOV", &W::FOV)
        .field("selected", &W::selected)
        .field("shootAniName", &W::shootAniName)
        .field("walkAniName", &W::walkAniName)
        .field("runAniName", &W::runAniName)
        .field("idleAniName", &W::idleAniName)
        .field("reloadAniName", &W::reloadAniName);
}

void WeaponPistolAndScar::onFirstFrame() {
    rd::Engine& e = object().engine();
    rd::Animation& a = anim();
    // Each field starts as a fragment and is replaced by the full name of a state that contains
    // it: "idle" would become "midle" if the model had such a clip. Without a match the field
    // keeps its text. This must come before the idle state is looked up below.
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

rd::Routine WeaponPistolAndScar::Reload() {
    // A second call during a reload ends here, so it can neither restart the wait nor clear the
    // flags early.
    if (reloading) co_return;
    Static::canChangeWP = false;
    reloading = true;
    // With a full magazine or no magazines there is no wait, and the flags set above are released
    // in the same call.
    if (magazines > 0 && bulletsLeft != bulletsPerMag) {
        rd::Animation& a = anim();
        if (auto* clip = a.findState(reloadAniName)) clip->speed = reloadAnimSpeed;
        a.crossFade(reloadAniName, 0.3f);
        weapons::PlayAudioClip(soundReload, transform().position(), 1);
        co_await rd::waitSeconds(reloadTime);
        anim().crossFade(idleAniName, 0.3f);
        // Filled only after the wait, and to the full size whatever was left: 12 of 50 becomes 50,
        // not 62.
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
    // Clears a reload that never reached its end; otherwise Reload would return at once from then
    // on.
    reloading = false;
    draw = false;
    selected = true;
    Static::canChangeWP = true;
    showBullets();
}
