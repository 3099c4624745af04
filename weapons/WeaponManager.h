#pragma once
// Keeps exactly one of the player's weapon objects active and moves to the next one on each new
// press of "ChangeWeapon" while Static.canChangeWP is set. Slot 1 is open only with
// Static.hasM4a1, slot 2 only with Static.hasAka47. The weapon shown is sent "DrawWeapon".
#include <vector>

#include "engine/input.h"
#include "engine/scene.h"

class WeaponManager : public rd::Component {
    RD_COMPONENT(WeaponManager)
public:
    rd::Ref<rd::TouchControls> touchCtrl;
    /// The weapon objects in switching order.
    std::vector<rd::Ref<rd::SceneObject>> weapons;
    int currentIndex = 0;

    void onFirstFrame() override;
    void onFrame() override;

private:
    void show();
};
