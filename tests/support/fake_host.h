#pragma once
// A host for tests: records every call with the thread it came on, lacks or fails the methods it
// is told to, and runs UI tasks on a real thread of its own.
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/android.h"

namespace rd::test {

class FakeHost : public HostActivity {
public:
    struct Call {
        std::string method;
        std::vector<std::string> args;
        std::thread::id thread;
    };
    std::set<std::string> missing;
    std::set<std::string> failing;
    TaskThread ui;
    HostLink* link = nullptr;
    int detachCount = 0;

    void call(const std::string& method, const std::vector<std::string>& args) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({method, args, std::this_thread::get_id()});
        }
        if (missing.count(method)) throw HostError(HostError::Kind::MissingMethod, "no method " + method);
        if (failing.count(method)) throw std::runtime_error("boom in " + method);
    }
    void runOnUiThread(std::function<void()> task) override {
        if (!ui.post(std::move(task))) throw HostError(HostError::Kind::Failed, "UI thread stopped");
    }
    void attached(HostLink& l) override { link = &l; }
    void detached() override {
        ui.stop();
        link = nullptr;
        ++detachCount;
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

/// Installs a new fake host in the engine's link and returns it.
inline std::shared_ptr<FakeHost> installFakeHost(Engine& e) {
    auto host = std::make_shared<FakeHost>();
    e.service<HostLink>().install(host);
    return host;
}

}  // namespace rd::test
