#pragma once
// The desktop host simulator: the host activity the desktop game runs with unless told
// otherwise. It logs every call ("desktop host: ADShowAward(UnlockLevel2)") and answers it the
// way a phone's host would, visibly, on a panel over the game (desktop_config.h says what is
// configurable):
//   "onReady"                       "callChannel" with the configured channel description; when
//                                   that shows the ad icon, the icon advertisement follows
//                                   ("callIconNaviteData", then "IconSetActive" "true")
//   "ADShowVideo", "TestADShowVideo"    a video panel; when its count-down ends, "callMsg" "ok";
//                                   closed early, "callFail"; with videos set to fail, "callFail"
//                                   at once and no panel
//   "ADShowAward" (award)           a rewarded panel; when it ends, the award's object (awards)
//                                   is called by the award's name ("UnlockLevel2" on "SelectMap")
//   "ADShowPop", "ADShowTable", "ADInterstitial", "TestADInterstitial", "ADShowMobileType"
//                                   an interstitial panel
//   "ADShowNative", "TestADShowNative", "ADShowSceneNative", "ADShowNativeNt"
//                                   "callNaviteData" with the configured native advertisement,
//                                   its pictures served from 127.0.0.1; without one, a panel
//   "showIconNavtive"               the icon advertisement; "ADHideNative": "hideNavite"
//   "ADMoreExciting", "ADShowMoreExciting"   a more-games panel
//   "ADShowQuit"                    the exit prompt: "Quit" ends the game, "Stay" closes it
//   "ADYinSiZhengCe", "YinSiZhengCe"     the host's privacy policy, until closed
//   "ADLogout", "onLogout", "ADShowAlert", "ADShowTost", "shareGame", "rate", "moreGame",
//   "shareFB", and clicks and downloads reported by the native canvases     a notice
//   the other methods of the game's host (the other reports, "ADCountDown", "showBanner", ...)
//                                   are logged only; any other name is a missing method.
// Panels count unscaled seconds (the game may pause meanwhile); one shows at a time. An
// advertisement asked for while a panel shows is skipped (a video with "callFail" "busy");
// the other panels wait their turn. Calls made on the host's UI thread are carried out on the
// main thread in the next frame.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/android.h"
#include "hosts/desktop/ad_overlay.h"
#include "hosts/desktop/desktop_config.h"

namespace hosts {

class PictureServer;

class DesktopHost : public rd::HostActivity, public std::enable_shared_from_this<DesktopHost> {
public:
    /// Receives each call the host gets, on the main thread (a call made on the host's UI thread
    /// when it is carried out there): a scenario run prints it as a `host` event.
    using CallRecorder = std::function<void(const std::string& method, const std::vector<std::string>& args)>;

    /// Created on the main thread.
    explicit DesktopHost(DesktopHostConfig config, CallRecorder onCall = {});
    ~DesktopHost() override;

    void call(const std::string& method, const std::vector<std::string>& args) override;
    void runOnUiThread(std::function<void()> task) override;
    /// Starts the picture server and reads the privacy policy (from the engine's assets folder).
    void attached(rd::HostLink& link) override;
    void frame(double unscaledTime) override;
    void detached() override;

    const DesktopHostConfig& config() const { return config_; }
    /// The panel, once something has shown; nullptr before.
    DesktopAdOverlay* overlay() const { return overlay_.get(); }
    std::thread::id uiThread() const { return ui_.id(); }
    /// "http://127.0.0.1:PORT" while the picture server runs, "" otherwise.
    std::string pictureAddress() const;
    /// Panels waiting for the one that shows.
    size_t queuedPanels() const { return queued_.size(); }

private:
    struct Panel {
        DesktopAdKind kind = DesktopAdKind::None;
        std::string title, body;
        std::string award;
    };
    void record(const std::string& method, const std::vector<std::string>& args);
    void handle(const std::string& method, const std::vector<std::string>& args);
    /// An advertisement: skipped when a panel shows (false).
    bool showAd(Panel panel);
    /// Anything else: waits its turn.
    void showPanel(Panel panel);
    void open(const Panel& panel);
    void finish(bool completed);
    void grant(const std::string& award);
    void sendIcon();
    void answer(const std::string& method, const std::string& text);
    std::string withPictures(const rd::json& message) const;

    DesktopHostConfig config_;
    CallRecorder onCall_;
    const std::thread::id mainThread_;
    rd::HostLink* link_ = nullptr;
    std::shared_ptr<rd::HostInbox> inbox_;
    std::unique_ptr<PictureServer> pictures_;
    std::string privacyText_;
    rd::Ref<DesktopAdOverlay> overlay_;
    Panel showing_;
    std::deque<Panel> queued_;
    double secondsLeft_ = 0;
    double lastTime_ = -1;
    rd::TaskThread ui_;  // last: stopped first
};

/// Loads the settings file and builds the host; nullptr with the reason in `error`.
std::shared_ptr<DesktopHost> makeDesktopHost(const std::filesystem::path& configFile,
                                             std::string* error = nullptr);

/// Registers the panel's component type, for scene data and dumps.
void addDesktopHostTypes(rd::TypeRegistry& types);

}  // namespace hosts
