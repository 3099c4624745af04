#pragma once
// Fixtures of the menus' tests: an engine with the game's types and settings keys, the build's
// scene list, and a host that records its calls and runs UI tasks on a thread of its own.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/game_types.h"
#include "engine/android.h"
#include "engine/log.h"
#include "engine/scenes.h"
#include "player/player_test_support.h"

namespace menus_test {

class RecordingHost : public rd::HostActivity {
public:
    struct Call {
        std::string method;
        std::vector<std::string> args;
        bool onUiThread = false;
    };
    rd::TaskThread ui;

    void call(const std::string& method, const std::vector<std::string>& args) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({method, args, std::this_thread::get_id() == ui.id()});
    }
    // Waits for the task, so a test reads the call right after the operation.
    void runOnUiThread(std::function<void()> task) override { ui.runAndWait(std::move(task)); }
    void detached() override { ui.stop(); }
    std::vector<Call> take() {
        std::lock_guard lock(mutex_);
        auto c = calls_;
        calls_.clear();
        return c;
    }
    std::vector<std::string> methods() {
        std::vector<std::string> out;
        for (auto& c : take()) out.push_back(c.method);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Call> calls_;
};

/// An engine with the game's types, the build's scenes and a recording host.
struct Game : player_test::World {
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    rd::RecordingLog log;

    Game() {
        app::registerGame({.engine = &e});
        rd::loadProjectData(e);
        e.service<rd::HostLink>().install(host);
    }
    void frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) frame(dt);
    }
    void key(rd::Key k, bool down) {
        frame(0.02f, [k, down] { rd::InputDevices::keyEvent(k, down); });
    }
    std::string scene() const { return rd::Scenes::activeName(); }
};

}  // namespace menus_test
