#pragma once
// The start screen's buttons: play, more games, privacy, log-out, quit.
#include "engine/scene.h"

class ADEvent : public rd::Component {
    RD_COMPONENT(ADEvent)
public:
    // Set in the scene for its layout; no operation reads them.
    rd::Ref<rd::SceneObject> Email;
    rd::Ref<rd::SceneObject> MoreGame;
    rd::Ref<rd::SceneObject> YsclBtn;
    rd::Ref<rd::SceneObject> ShowLogout;

    void More();
    void yinsi();
    void Logout();
    void Quit();
    /// Starts loading "StartScene", then asks for an advertisement in the same frame.
    void PlayGame();
    void upGrop();
};
