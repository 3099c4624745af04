#pragma once
// The scripted host of scenario runs, configured by the scenario's "host" section:
//   "host": {
//     "answers": [{"on": "ADShowVideo", "after": 0.5, "object": "ClientIdeMessage",
//                  "method": "callMsg", "arg": "ok"}],
//     "missing": ["ADShowMobileType"],
//     "fail": ["ADShowQuit"],
//     "pictures": "host/ads"
//   }
// Every call is recorded (method and texts) before anything else. A method under "missing" raises
// the host's missing-method error, one under "fail" a host failure; neither answers. Otherwise
// each answer whose "on" names the method calls back "method" of "object" with "arg" (a text),
// "args" (a list of texts) or nothing, "after" seconds later (default 0). The delay counts
// unscaled time, since the host keeps running while the game is paused, and an answer never
// arrives in the frame of its call: with "after" 0 it comes in the next frame's input phase.
// With "pictures" (a folder under the assets folder) the host serves that folder's pictures on
// 127.0.0.1 (see hosts/pictures), and "${pictures}" in an answer's texts stands for its address,
// so a native advertisement's pictures download the way a real advertiser's do.
// "runOnUiThread" runs its task on the host's own UI thread and waits for it, so what the task
// calls is recorded at a repeatable place in the run.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/android.h"

namespace hosts {

class PictureServer;

/// After the method `on` is called, the host calls `method` of `object` with `arg` (none, a
/// text or a list of texts) `after` unscaled seconds later.
struct ScriptedAnswer {
    std::string on;
    double after = 0;
    std::string object;
    std::string method;
    rd::Value arg;
};

struct ScriptedHostConfig {
    std::vector<ScriptedAnswer> answers;
    std::set<std::string> missing;
    std::set<std::string> fail;
    /// Relative to the assets folder; empty for no picture server.
    std::string pictures;
};

/// Reads a "host" section; throws rd::DataError with the place and the reason
/// ("answers/0/after: expected a number of seconds, 0 or more").
ScriptedHostConfig readScriptedHostSection(const rd::json& section);

/// Receives each call the host gets: on the main thread, or on the host's UI thread while the
/// main thread waits for the task.
using HostCallRecorder = std::function<void(const std::string& method, const std::vector<std::string>& args)>;

class ScriptedHost : public rd::HostActivity {
public:
    ScriptedHost(ScriptedHostConfig config, HostCallRecorder onCall);
    ~ScriptedHost() override;

    void call(const std::string& method, const std::vector<std::string>& args) override;
    void runOnUiThread(std::function<void()> task) override;
    void attached(rd::HostLink& link) override;
    void frame(double unscaledTime) override;
    void detached() override;

    /// Answers scheduled and not yet sent.
    size_t pendingAnswers() const;
    /// The host's UI thread.
    std::thread::id uiThread() const { return ui_.id(); }
    /// "http://127.0.0.1:PORT" while the picture server runs, "" otherwise.
    std::string pictureAddress() const;

private:
    struct Due {
        double time;
        long afterFrame;  // sent only in a later frame than this
        std::uint64_t order;
        const ScriptedAnswer* answer;
    };
    void record(const std::string& method, const std::vector<std::string>& args);

    ScriptedHostConfig config_;
    HostCallRecorder onCall_;
    rd::TaskThread ui_;
    std::shared_ptr<rd::HostInbox> inbox_;
    std::unique_ptr<PictureServer> pictures_;
    mutable std::mutex mutex_;
    std::vector<Due> due_;
    std::uint64_t nextOrder_ = 0;
    bool detached_ = false;
};

/// A scripted host built from a "host" section; nullptr with the reason in `error` when the
/// section is refused.
std::unique_ptr<ScriptedHost> makeScriptedHost(const rd::json& section, HostCallRecorder onCall,
                                               std::string* error = nullptr);

}  // namespace hosts
