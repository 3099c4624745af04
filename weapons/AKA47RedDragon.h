#pragma once
// The AK-47: a firearm like the pistol and rifle with fixed clip names ("idle", "draw", "shoot",
// "reload") played at 0.6 speed, a spread scaled by `triggerTime`, a stronger recoil and a reload
// that always runs its full time. Drawn only on the switcher's "DrawWeapon".
#include "weapons/Firearm.h"

class AKA47RedDragon : public Firearm {
    RD_DERIVED_COMPONENT(AKA47RedDragon, Firearm)
public:
    /// Spread multiplier.
    float triggerTime = 1.05f;

    static constexpr float RECOIL = 1.2f;
    static constexpr float CLIP_SPEED = 0.6f;

    AKA47RedDragon() : Firearm("shoot", RECOIL) {}

    rd::Routine Reload() override;
    rd::Routine DrawWeapon1() override;

    void onFirstFrame() override;

protected:
    float shotSpread() const override { return triggerTime; }
};
