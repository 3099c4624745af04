#pragma once
// The player's firearm (pistol and rifle): automatic fire at `fireRate` while "Fire" is held,
// one pooled "Bullet" per shot towards what the view's ray hits, a muzzle flash in the frame of
// each shot, recoil on the camera look, the magazine on the ammunition label, a timed reload on
// "Reload" and a dry click when empty. The shot itself does no damage: the projectile does.
// Its clip player plays "mdraw" and "shoot1" and the idle and reload clips named below.
#include <string>

#include "weapons/Firearm.h"

class WeaponPistolAndScar : public Firearm {
    RD_DERIVED_COMPONENT(WeaponPistolAndScar, Firearm)
public:
    float fireRateFirstMode = 0.1f;
    float fireRateSecondMode = 0.1f;
    float baseInaccuracy = 0;
    float baseInaccuracyAIM = 0.005f;
    float baseInaccuracyHIP = 1.5f;
    float inaccuracyIncreaseOverTime = 0.2f;
    float inaccuracyDecreaseOverTime = 0.5f;
    float maximumInaccuracy = 0;
    float maxInaccuracyHIP = 5;
    float maxInaccuracyAIM = 1;
    float triggerTime = 0.05f;
    float zoomSpeed = 0.5f;
    float FOV = 40;
    bool selected = false;
    /// Clip names; before the first frame each takes the full name of the clip containing it.
    std::string shootAniName = "shoot";
    std::string walkAniName = "walk";
    std::string runAniName = "run";
    std::string idleAniName = "idle";
    std::string reloadAniName = "reload";

    static constexpr float RECOIL = 0.6f;

    WeaponPistolAndScar() : Firearm("shoot1", RECOIL) {}

    rd::Routine Reload() override;
    rd::Routine DrawWeapon1() override;

    void onFirstFrame() override;
};
