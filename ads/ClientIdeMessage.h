#pragma once
// The receiver of the host's calls, on a root object named "ClientIdeMessage" that survives scene
// loads. It keeps the channel switches that decide which buttons the start screens show (all off
// until the host's first channel description), hands video results, channel descriptions and
// path lists to the listeners waiting for them, and passes native-ad data to the native-ad
// canvases. Main thread only; listeners are called inside the host's call.
#include <deque>
#include <string>
#include <vector>

#include "ads/ChannelObj.h"
#include "ads/ClientIdeSystem.h"
#include "game_state/Singleton.h"

class ClientIdeMessage : public MonoSingleton<ClientIdeMessage> {
    RD_DERIVED_COMPONENT(ClientIdeMessage, MonoSingleton<ClientIdeMessage>)
public:
    /// The pending video-result listener, or none.
    BoolListener Action;
    /// Pending channel listeners, first in first out.
    std::deque<ChannelListener> ActionCh;
    /// The pending path listener, or none.
    PathListener ActionAb;

    // The channel switches.
    Channel initChannel = Channel::Null;
    std::string mail;
    bool showMail = false;
    bool moreGames = false;
    /// Show the privacy button.
    bool ysclBtn = false;
    /// Show the ad icon.
    bool showAdIcon = false;
    /// Show the log-out button.
    bool showLogout = false;
    bool showExit = false;
    Platform platform = Platform::Null;
    bool showAdView = false;
    bool showAdIconView = false;

    // Called by the host by name.
    void callMsg(const std::string& info);
    void callFail(const std::string& info);
    /// The channel description as JSON; "" keeps the switches. A key of the wrong type fails
    /// there: the switches before it keep their new values, no listener is called.
    void callChannel(const std::string& info);
    void callAbPath(const std::vector<std::string>& paths);
    void callNaviteData(const std::string& ad);
    void callIconNaviteData(const std::string& ad);
    void IconSetActive(const std::string& type);
    void hideNavite();
    void hideIconNavite();

    /// The switches as a new record.
    ChannelObj channelObj() const;

    void onEnable() override;
    void onDisable() override;

protected:
    /// Switches off, then "onReady" to the host.
    void OnStart() override;

private:
    int afterLoad_ = 0;
};
