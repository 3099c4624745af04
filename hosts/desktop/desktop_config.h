#pragma once
// The desktop host simulator's settings, from assets/host/desktop.json (or a file the command
// line names):
//   {"receiver": "ClientIdeMessage",          the object the host's answers go to
//    "channel": {"channelName": "test", ...},  answered to "onReady"; null: no answer
//    "videoSucceeds": true,                    videos and rewards play, or fail at once
//    "adSeconds": 3,                           how long a simulated advertisement shows
//    "awards": {"UnlockLevel2": "SelectMap"},  the object whose operation of the award's name
//                                              grants it
//    "pictures": "host/ads",                   the folder (under the assets folder) served on
//                                              127.0.0.1; null: no picture server
//    "native": {"code": 200, "adList": [...]}, the native advertisement answered to
//                                              "ADShowNative"; null: a panel of the host's own
//    "iconNative": {"code": 200, ...},         the icon advertisement, sent after the channel
//                                              description when it shows the ad icon; null: none
//    "privacyPolicy": "host/privacy_policy.txt"}   the text shown for "ADYinSiZhengCe"
// In "native" and "iconNative", "${pictures}" stands for the picture server's address.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine/engine.h"

namespace hosts {

struct DesktopHostConfig {
    std::string receiver = "ClientIdeMessage";
    /// The channel description ("channelName", "mail", "moreGames", "ysclBtn", "showMail",
    /// "showAdIcon", "showExit", "showLogout", "platform"); null for none.
    rd::json channel;
    bool videoSucceeds = true;
    /// Unscaled seconds, more than 0 and at most 600.
    float adSeconds = 3;
    /// Award name -> the object that grants it (by its operation of the award's name).
    std::map<std::string, std::string> awards = {{"UnlockLevel2", "SelectMap"}};
    /// Relative to the assets folder; empty for no picture server.
    std::string pictures;
    /// Native-ad messages (objects) or null.
    rd::json native;
    rd::json iconNative;
    /// Relative to the assets folder; empty for none.
    std::string privacyPolicy;
};

/// Reads the settings; nullopt with "key: reason" in `error` for unknown keys or wrong types.
std::optional<DesktopHostConfig> readDesktopHostConfig(const rd::json& j, std::string* error = nullptr);

/// Reads the settings file; nullopt with "FILE: reason" in `error`.
std::optional<DesktopHostConfig> loadDesktopHostConfig(const std::filesystem::path& file,
                                                       std::string* error = nullptr);

/// Reads a settings file's JSON (with the file in the reason); nullopt with "FILE: reason".
std::optional<rd::json> loadDesktopHostJson(const std::filesystem::path& file, std::string* error = nullptr);

/// host/desktop.json in the engine's assets folder.
std::filesystem::path defaultDesktopHostConfigFile(const rd::Engine& engine);

}  // namespace hosts
