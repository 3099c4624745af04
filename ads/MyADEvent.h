#pragma once
// Buttons on the game's screens that forward to the ad manager. When created, the privacy and
// log-out buttons show as the channel says (read once: later channel updates do not change them).
#include "engine/ui.h"

class MyADEvent : public rd::Component {
    RD_COMPONENT(MyADEvent)
public:
    rd::Ref<rd::Button> yszcBtn;
    rd::Ref<rd::Button> logoutBtn;

    void ShowQuit();
    void ShowYszc();
    void ShowADInterstitialTest();
    void ShowADLogout();
    void ShowAd105();
    void ShowAd105Test();
    void ShowAd101();
    void ShowAd106();
    void ShowAd108();
    void ShowAd103();
    /// Loads the first scene of the build.
    void GotoMain();
    void RandAd();

    void onCreate() override;
};
