#pragma once
// The desktop host simulator's settings, from assets/host/desktop.json (or a file the command
// line names):
//   {"receiver": "ClientIdeMessage",          the object the host's answers go to
//    "channel": {"channelName": "test", ...},  answered to "onReady"; null: no answer
//    "videoSucceeds": true,                    videos and rewards play, or fail at once
//    "adSeconds": 3}                           how long a simulated advertisement shows
#include <filesystem>
#include <nlohmann/json.hpp>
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
};

/// Reads the settings; nullopt with "key: reason" in `error` for unknown keys or wrong types.
std::optional<DesktopHostConfig> readDesktopHostConfig(const rd::json& j, std::string* error = nullptr);
/// Reads the settings file; nullopt with "FILE: reason" in `error`.
std::optional<DesktopHostConfig> loadDesktopHostConfig(const std::filesystem::path& file,
                                                       std::string* error = nullptr);
/// host/desktop.json in the engine's assets folder.
std::filesystem::path defaultDesktopHostConfigFile(const rd::Engine& engine);

}  // namespace hosts
