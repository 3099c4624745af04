#pragma once
// Fixtures of the ads tests: a host that records calls and can lack methods or fail, an engine
// with a receiver object.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ads/ClientIdeMessage.h"
#include "engine/android.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ads_test {

struct Call {
    std::string method;
    std::vector<std::string> args;
    bool operator==(const Call&) const = default;
};

class FakeHost : public rd::HostActivity {
public:
    std::vector<Call>* calls;
    std::set<std::string> missing;
    std::set<std::string> failing;
    explicit FakeHost(std::vector<Call>* c) : calls(c) {}
    void call(const std::string& method, const std::vector<std::string>& args) override {
        calls->push_back({method, args});
        if (missing.count(method)) throw rd::HostError(rd::HostError::Kind::MissingMethod, "no " + method);
        if (failing.count(method)) throw std::runtime_error("host broke in " + method);
    }
    void runOnUiThread(std::function<void()> task) override { task(); }
};

/// An engine with a fake host (unless `withHost` is false).
struct World {
    std::vector<Call> calls;  // outlives the host recording into it
    rd::Engine e{rd::EngineConfig{.logToStderr = false}};
    FakeHost* host = nullptr;
    rd::RecordingLog log;

    explicit World(bool withHost = true) {
        if (withHost) {
            auto h = std::make_shared<FakeHost>(&calls);
            host = h.get();
            e.service<rd::HostLink>().install(h);
        }
    }
    /// The receiver on its root object, created (sending "onReady") with the calls cleared after.
    ClientIdeMessage& receiver() {
        auto& o = e.createObject("ClientIdeMessage");
        auto& r = o.addComponent<ClientIdeMessage>();
        calls.clear();
        return r;
    }
    int handles() { return e.service<rd::HostLink>().openHandles(); }
};

}  // namespace ads_test
