/*
 * Picking a map or going back stores the destination in Static::sceneName and then loads the
 * "loading" scene, so the name is in place before the change of scene. The second map's lock is
 * derived from the settings store: the flag is recomputed when the component is enabled and after
 * an unlock is recorded, and the overlay follows the flag. Asking for the advertisement changes
 * neither of them; the setting is written by UnlockLevel2.
 */
#include "menus/SelectMap.h"

#include "ads/AdvertisingSystem.h"
#include "engine/input.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "game_state/Static.h"
#include "menus/MenuScript.h"

void SelectMap::describe(rd::Describe<SelectMap>& d) {
    d.field("btnBack", &SelectMap::btnBack)
        .field("btnMore", &SelectMap::btnMore)
        .field("isUnlockLevel2", &SelectMap::isUnlockLevel2)
        .field("lockLevel2", &SelectMap::lockLevel2);
    d.op("clickMap1", &SelectMap::clickMap1)
        .op("clickMap2", &SelectMap::clickMap2)
        .op("clickBack", &SelectMap::clickBack)
        .op("clickMoreGame", &SelectMap::clickMoreGame)
        .op("TryUnlockLevel", &SelectMap::TryUnlockLevel)
        .op("UnlockLevel2", &SelectMap::UnlockLevel2)
        .op("ReFreshLock", &SelectMap::ReFreshLock)
        .op("ResetIsUnLock", &SelectMap::ResetIsUnLock);
}

void SelectMap::onFirstFrame() {
    btnBack.checked("SelectMap.btnBack")->moveIn();
    btnMore.checked("SelectMap.btnMore")->moveIn();
}

void SelectMap::onEnable() { ReFreshLock(); }

void SelectMap::onFrame() {
    // Held, not pressed: it repeats every frame until the loading scene takes over.
    if (rd::Input::getKey(rd::Key::Escape)) clickBack();
}

void SelectMap::clickMap1() {
    Static::sceneName = "scene1";
    rd::Scenes::load("loading");
}

void SelectMap::clickMap2() {
    Static::sceneName = "scene2";
    rd::Scenes::load("loading");
}

void SelectMap::clickBack() {
    Static::sceneName = "menu";
    rd::Scenes::load("loading");
}

void SelectMap::clickMoreGame() { MenuScript::callMoreGame(); }

void SelectMap::TryUnlockLevel() { AdvertisingSystem::ADShowAward("UnlockLevel2"); }

// The setting is stored first because the refresh reads it back. A repeated call writes the same 1
// and leaves the overlay hidden.
void SelectMap::UnlockLevel2() {
    rd::Settings::setInt("unlockLevel2", 1);
    ReFreshLock();
}

void SelectMap::ReFreshLock() {
    // Must come before setActive: a stored 0 gives true and shows the overlay, a stored 1 gives
    // false and hides it.
    ResetIsUnLock();
    lockLevel2.checked("SelectMap.lockLevel2")->setActive(isUnlockLevel2);
}

void SelectMap::ResetIsUnLock() { isUnlockLevel2 = rd::Settings::getInt("unlockLevel2") == 0; }
