/*
 * Switches weapons by index: a press moves currentIndex past locked slots, wraps it at the end of
 * the list, and show then deactivates all weapons before activating and drawing the chosen one.
 */
#include "weapons/WeaponManager.h"

#include "engine/engine.h"
#include "game_state/Static.h"
#include "player/UIMyPanel.h"

void WeaponManager::describe(rd::Describe<WeaponManager>& d) {
    d.field("touchCtrl", &WeaponManager::touchCtrl)
        .field("weapons", &WeaponManager::weapons)
        .field("currentIndex", &WeaponManager::currentIndex);
}

void WeaponManager::show() {
    for (auto& w : weapons)
        if (rd::SceneObject* o = w.get()) o->setActive(false);
    // An index outside the list (bad scene data) shows nothing rather than failing each press.
    if (currentIndex < 0 || currentIndex >= static_cast<int>(weapons.size())) return;
    if (rd::SceneObject* o = weapons[currentIndex].get()) {
        o->setActive(true);
        o->sendMessage("DrawWeapon");
    }
}

void WeaponManager::onFirstFrame() {
    if (!touchCtrl)
        touchCtrl = rd::Ref<rd::TouchControls>(
            &object().engine().require("TouchControls").requireComponent<rd::TouchControls>());
    show();
}

void WeaponManager::onFrame() {
    if (!rd::Input::getButtonDown(UIMyPanel::ChangeWeaponBtn) || !Static::canChangeWP) return;
    ++currentIndex;
    // Slot 1 is tested before slot 2, so one press can skip both. From 0 with only hasAka47 set,
    // the index goes to 1 and then 2; with neither set it reaches 3, which wraps to 0 in a list of
    // three.
    while ((currentIndex == 1 && !Static::hasM4a1) || (currentIndex == 2 && !Static::hasAka47))
        ++currentIndex;
    if (currentIndex > static_cast<int>(weapons.size()) - 1) currentIndex = 0;
    show();
}
