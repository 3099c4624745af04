#pragma once
// The loading scene: `Loading` loads the scene named by Static.sceneName in the background and
// shows the progress; `loading` offers the way straight back to the main menu. Both live in this
// header: their names differ only in case, which case-insensitive file systems cannot keep apart.
#include <memory>

#include "engine/scene.h"
#include "engine/scenes.h"
#include "engine/ui.h"

class Loading : public rd::Component {
    RD_COMPONENT(Loading)
public:
    /// The load in progress; set when the component becomes active.
    std::shared_ptr<rd::AsyncLoad> async;
    rd::Ref<rd::Text> textLoading;

    /// Loads Static.sceneName, replacing this scene when ready, and waits for the load.
    rd::Routine LoadScene();
    /// "加载中 " + the percentage (progress × 100, truncated) + "%".
    static std::string progressText(float progress);

    void onFirstFrame() override;
    void onFrame() override;
};

class loading : public rd::Component {
    RD_COMPONENT(loading)
public:
    /// Back to "Menu" at once (after this frame), with an advertisement.
    void Back();
};
