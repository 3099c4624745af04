#pragma once
// Device state fed the way a platform feeds it: in the input phase of a frame, before the other
// services' input steps (order -10) and before any hook reads it.
#include <functional>
#include <utility>

#include "engine/engine.h"

namespace rd::test {

/// Runs `feed` in the input phase of every frame while it is set.
struct InputFeed : EngineService {
    explicit InputFeed(Engine&) {}
    int order() const override { return -10; }
    std::function<void()> feed;
    void input() override {
        if (feed) feed();
    }
};

/// One frame of `dt` seconds whose input phase runs `feed` first.
inline void frameWith(Engine& e, std::function<void()> feed, float dt = 0.02f) {
    e.service<InputFeed>().feed = std::move(feed);
    e.runFrame(dt);
    e.service<InputFeed>().feed = nullptr;
}

}  // namespace rd::test
