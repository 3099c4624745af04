#pragma once
// Platform services: the local player's sign-in, leaderboard score reports, analytics events and
// the banner advertisement.
//
// Sign-in and reports answer through a result callback, on the main thread, in a later frame
// (never inside the call). The desktop backend, used unless the app installs another, signs in
// the local user (named after $USER) and keeps one leaderboard file per identifier in the data
// folder. Analytics events are appended as JSON lines to a file in the data folder. The banner
// goes to the host activity.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace rd {

/// Called with the outcome of a sign-in or a report; main thread, a later frame.
using ResultCallback = std::function<void(bool success)>;

/// What the game services run on (desktop files, a platform's services, a test's fake).
/// Called on the main thread; answers synchronously, the GameServices delivers them later.
class GameServicesBackend {
public:
    virtual ~GameServicesBackend() = default;
    /// Signs the local player in; true with `userName` set, or false with `error` set.
    virtual bool authenticate(std::string& userName, std::string& error) = 0;
    /// Posts `score` for `userName` on the leaderboard `leaderboard`; false with `error` set.
    virtual bool reportScore(const std::string& userName, const std::string& leaderboard, std::int64_t score,
                             std::string& error) = 0;
};

/// One line of a local leaderboard: the best score of one player and when it was reached.
struct LeaderboardEntry {
    std::string name;
    std::int64_t score = 0;
    std::string date;  // UTC, "2024-05-01T12:00:00Z"
};

/// The desktop backend: the local user, and leaderboards as files in `dataDir`/leaderboards.
class DesktopGameServices : public GameServicesBackend {
public:
    /// `userName` empty: $USER, else "Player".
    explicit DesktopGameServices(std::filesystem::path dataDir, std::string userName = {});
    bool authenticate(std::string& userName, std::string& error) override;
    bool reportScore(const std::string& userName, const std::string& leaderboard, std::int64_t score,
                     std::string& error) override;
    /// The file of a leaderboard: always inside the data folder's "leaderboards" folder, whatever
    /// the identifier holds; empty for an identifier that cannot name one (empty, too long).
    std::filesystem::path fileOf(const std::string& leaderboard) const;
    /// The leaderboard's entries, best first; empty when it has none or cannot be read.
    std::vector<LeaderboardEntry> read(const std::string& leaderboard) const;

private:
    std::filesystem::path dataDir_;
    std::string userName_;
};

/// The engine's game services: the backend and the results waiting for their frame.
/// Created on first use through `engine.service<GameServices>()`. Main thread.
class GameServices : public EngineService {
public:
    explicit GameServices(Engine& engine);
    /// Replaces the backend (the desktop one by default).
    void setBackend(std::unique_ptr<GameServicesBackend> backend);

    void authenticate(ResultCallback done);
    /// True once a sign-in has succeeded and its result has been delivered.
    bool isAuthenticated() const { return authenticated_; }
    const std::string& userName() const { return userName_; }
    /// Fails (in a later frame) when the player is not signed in.
    void reportScore(std::string leaderboard, std::int64_t score, ResultCallback done);

    /// Delivers the results of earlier frames.
    void input() override;

private:
    struct Pending {
        long frame;
        std::function<void()> deliver;
    };
    void later(std::function<void()> deliver);
    Engine& engine_;
    std::unique_ptr<GameServicesBackend> backend_;
    std::vector<Pending> pending_;
    bool authenticated_ = false;
    std::string userName_;
};

/// The local player of the game services (façade over the current engine's GameServices).
class LocalPlayer {
public:
    /// Signs in; `done` gets the outcome in a later frame.
    static void authenticate(ResultCallback done);
    static bool isAuthenticated();
    static std::string userName();
};

/// Leaderboards of the game services.
class Leaderboard {
public:
    /// Reports `score` to the leaderboard `id`; `done` gets the outcome in a later frame.
    static void reportScore(std::string_view id, std::int64_t score, ResultCallback done);
};

/// Analytics: custom events with named parameters, appended as one JSON object per line
/// ({"time", "event", "parameters"}) to "analytics.jsonl" in the data folder.
class Analytics {
public:
    /// `parameters` must be an object ({{"potions", 1}}); a refused event or a failed write is
    /// logged as a warning. Returns whether the line was written.
    static bool customEvent(std::string_view name);
    static bool customEvent(std::string_view name, const json& parameters);
    /// The file the events go to, for the current engine.
    static std::filesystem::path file();
};

enum class BannerType { Automatic };
enum class BannerPosition { Top, Bottom };

/// Banner advertisements, shown by the host.
class Banner {
public:
    /// Asks the host to show a banner: host method "showBanner" with the type ("automatic") and
    /// the position ("top" or "bottom"). Failures are logged as a warning and return false.
    static bool request(BannerType type = BannerType::Automatic,
                        BannerPosition position = BannerPosition::Top);
};

}  // namespace rd
