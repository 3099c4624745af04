#pragma once
// The desktop host's panel: a canvas drawn over the game, with a title, a body text, a
// count-down and its buttons, on an object kept across scene loads. The host decides what it
// shows and when it ends; the panel shows it and notes a press of its buttons.
#include <string>

#include "engine/scene.h"

namespace rd {
class Text;
}

namespace hosts {

/// What the panel shows: an advertisement of a kind, the exit prompt, the host's privacy policy,
/// or a notice (log-out, an alert, sharing, an advertisement's landing page).
enum class DesktopAdKind { None, Interstitial, Video, Native, Exit, Rewarded, MoreGames, Privacy, Notice };
RD_ENUM_NAMES(DesktopAdKind, {DesktopAdKind::None, "None"}, {DesktopAdKind::Interstitial, "Interstitial"},
              {DesktopAdKind::Video, "Video"}, {DesktopAdKind::Native, "Native"},
              {DesktopAdKind::Exit, "Exit"}, {DesktopAdKind::Rewarded, "Rewarded"},
              {DesktopAdKind::MoreGames, "MoreGames"}, {DesktopAdKind::Privacy, "Privacy"},
              {DesktopAdKind::Notice, "Notice"})

class DesktopAdOverlay : public rd::Component {
    RD_COMPONENT(DesktopAdOverlay)
public:
    DesktopAdKind kind = DesktopAdKind::None;
    /// The title line ("Interstitial advertisement", "Leave the game?").
    std::string label;
    /// The text under it.
    std::string body;
    /// Unscaled seconds until it ends; 0 for a panel that waits for its buttons.
    float secondsLeft = 0;
    /// The close button was pressed since the host last looked.
    bool closeRequested = false;
    /// The confirm button (the exit prompt's "Quit") was pressed since the host last looked.
    bool confirmRequested = false;

    /// The close button's operation.
    void Close() { closeRequested = true; }
    /// The confirm button's operation.
    void Confirm() { confirmRequested = true; }

    /// Shows the panel (activating its object); `confirm` names the confirm button, "" for none.
    void show(DesktopAdKind kind, std::string label, std::string body, float seconds,
              const std::string& close, const std::string& confirm = {});
    void setSecondsLeft(float seconds);
    /// Hides the panel (deactivating its object).
    void hide();

    /// Builds the panel's tree under a new root object kept across scene loads (inactive).
    static DesktopAdOverlay& create(rd::Engine& engine);

private:
    rd::Text* childText(const char* path) const;
};

}  // namespace hosts
