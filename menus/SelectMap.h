#pragma once
// The map selection: the first map, the second once unlocked for good by a rewarded
// advertisement ("unlockLevel2" in the settings store), or back to the main menu; every choice
// goes through the loading scene. The host's reward callback calls UnlockLevel2 on the root
// object "SelectMap".
#include "engine/scene.h"
#include "engine/tween.h"

class SelectMap : public rd::Component {
    RD_COMPONENT(SelectMap)
public:
    rd::Ref<rd::UiMotion> btnBack;
    rd::Ref<rd::UiMotion> btnMore;
    /// True while the second map is still locked.
    bool isUnlockLevel2 = false;
    /// The second map's lock overlay: active exactly while it is locked.
    rd::Ref<rd::SceneObject> lockLevel2;

    void clickMap1();
    /// Does not test the lock: the overlay keeps the player from the button.
    void clickMap2();
    void clickBack();
    void clickMoreGame();
    void TryUnlockLevel();
    void UnlockLevel2();
    void ReFreshLock();
    void ResetIsUnLock();

    void onFirstFrame() override;
    void onEnable() override;
    void onFrame() override;
};
