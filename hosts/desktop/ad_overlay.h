#pragma once
// The desktop host's advertisement panel: a canvas drawn over the game, with a label, a
// count-down and a close button, on an object kept across scene loads. The host decides what it
// shows and when it ends; the panel shows it and notes a press of its close button.
#include <string>

#include "engine/scene.h"

namespace rd {
class Text;
}

namespace hosts {

enum class DesktopAdKind { None, Interstitial, Video, Native, Exit, Rewarded };
RD_ENUM_NAMES(DesktopAdKind, {DesktopAdKind::None, "None"}, {DesktopAdKind::Interstitial, "Interstitial"},
              {DesktopAdKind::Video, "Video"}, {DesktopAdKind::Native, "Native"},
              {DesktopAdKind::Exit, "Exit"}, {DesktopAdKind::Rewarded, "Rewarded"})

class DesktopAdOverlay : public rd::Component {
    RD_COMPONENT(DesktopAdOverlay)
public:
    DesktopAdKind kind = DesktopAdKind::None;
    std::string label;
    /// Unscaled seconds until it ends; 0 for a panel that waits for its close button.
    float secondsLeft = 0;
    /// The close button was pressed since the host last looked.
    bool closeRequested = false;

    /// The close button's operation.
    void Close() { closeRequested = true; }

    /// Shows the panel (activating its object).
    void show(DesktopAdKind kind, std::string label, float seconds);
    void setSecondsLeft(float seconds);
    /// Hides the panel (deactivating its object).
    void hide();

    /// Builds the panel's tree under a new root object kept across scene loads (inactive).
    static DesktopAdOverlay& create(rd::Engine& engine);

private:
    rd::Text* childText(const char* path) const;
};

}  // namespace hosts
