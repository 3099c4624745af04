#pragma once
// The in-game canvas's buttons: pause and continue, back to the main menu, the sound toggle,
// rating, the social page and posting the best score; and the advertising count-down, which
// tells the host every CountNum seconds of play.
#include "engine/scene.h"

class CanvasScript : public rd::Component {
    RD_COMPONENT(CanvasScript)
public:
    /// The advertising count-down runs.
    bool StartCount = true;
    /// Seconds (scaled) since the last count-down signal.
    float timer = 0;
    /// The count-down interval in seconds.
    int CountNum = 15;

    void pauseClick();
    void continueClick();
    void mainMenuClick();
    void soundOnOff();
    void rate();
    void fbPage();
    void callPostScore();

    void onFrame() override;

private:
    void setSoundLabel(const char* text);
};
