#pragma once
// The desktop host simulator: the host activity the desktop game runs with unless told
// otherwise. It logs every call ("desktop host: ADShowAward(UnlockLevel2)") and acts like a
// mobile host would, well enough to play through every screen:
//   "onReady"                                  answers "callChannel" with the configured channel
//   "ADShowVideo", "TestADShowVideo"           a video panel; when its count-down ends, "callMsg"
//                                              "ok"; closed early, "callFail"; with videos set to
//                                              fail, "callFail" at once and no panel
//   "ADShowAward" (award)                      a rewarded panel; when it ends, the operation the
//                                              award names is called on the first active component
//                                              offering it ("UnlockLevel2" on the map screen)
//   "ADShowPop", "ADShowTable", "ADInterstitial", "TestADInterstitial"   an interstitial panel
//   "ADShowNative", "ADShowSceneNative", "TestADShowNative", "ADShowNativeNt"   a native panel
//   "ADShowQuit"                               an exit panel, until closed
//   the other methods of the game's host (channel commands, reports, sharing, "showBanner")
//                                              are logged only; any other name is a missing method.
// Panels count unscaled seconds (the game may pause meanwhile); one shows at a time, and a
// request while one shows is refused (a video with "callFail" "busy"). Calls made on the host's UI
// thread are carried out on the main thread in the next frame.
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/android.h"
#include "hosts/desktop/ad_overlay.h"
#include "hosts/desktop/desktop_config.h"

namespace hosts {

class DesktopHost : public rd::HostActivity, public std::enable_shared_from_this<DesktopHost> {
public:
    /// Created on the main thread.
    explicit DesktopHost(DesktopHostConfig config);
    ~DesktopHost() override;

    void call(const std::string& method, const std::vector<std::string>& args) override;
    void runOnUiThread(std::function<void()> task) override;
    void attached(rd::HostLink& link) override;
    void frame(double unscaledTime) override;
    void detached() override;

    const DesktopHostConfig& config() const { return config_; }
    /// The panel, once an advertisement has shown; nullptr before.
    DesktopAdOverlay* overlay() const { return overlay_.get(); }
    std::thread::id uiThread() const { return ui_.id(); }

private:
    void handle(const std::string& method, const std::vector<std::string>& args);
    void show(DesktopAdKind kind, std::string label, const std::string& award = {});
    void finish(bool completed);
    void grant(const std::string& award);
    void answer(const std::string& method, const std::string& text);

    DesktopHostConfig config_;
    const std::thread::id mainThread_;
    rd::HostLink* link_ = nullptr;
    std::shared_ptr<rd::HostInbox> inbox_;
    rd::Ref<DesktopAdOverlay> overlay_;
    DesktopAdKind showing_ = DesktopAdKind::None;
    std::string award_;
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
