#pragma once
// Small fixtures shared by the player tests: an engine with a private data folder, frames whose
// input phase feeds touches, and UI elements built in code.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "tests/support/input_feed.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_elements.h"

namespace player_test {

/// An engine whose settings live in a temporary folder (declared first: it outlives the engine).
struct World {
    rd::test::DataDir data;
    rd::Engine e{rd::EngineConfig{.dataDir = data.path, .logToStderr = false}};

    /// One frame of dt seconds, feeding touches (and whatever else) in its input phase first.
    void frame(float dt, std::function<void()> feed = {}) { rd::test::frameWith(e, std::move(feed), dt); }

    /// A root screen-space canvas named "Canvas" (scale 1: canvas units are pixels).
    rd::SceneObject& canvas() { return rd::test::canvas(e, "Canvas").object(); }

    /// A UI rectangle under a parent.
    rd::RectTransform& element(rd::SceneObject& parent, const char* name, glm::vec2 anchorMin,
                               glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 pos, glm::vec2 size) {
        return rd::test::element(e, parent, name, anchorMin, anchorMax, pivot, pos, size);
    }

    /// Calls an operation by its described name, as UI bindings and messages do.
    rd::Value call(rd::Component& c, const char* op, const rd::Value& arg = {}) {
        const rd::OperationInfo* info = c.classInfo().operation(op);
        if (!info) throw std::runtime_error(std::string("no operation ") + op);
        rd::Value result;
        e.callOperation(c, *info, arg, &result);
        return result;
    }
};

/// One touch as a platform reports it; its delta is the change since the finger's last position
/// and its raw position the one where it landed.
inline rd::InputDevices::TouchInput touch(int finger, rd::TouchPhase phase, glm::vec2 position) {
    rd::InputDevices::TouchInput t;
    t.fingerId = finger;
    t.phase = phase;
    t.position = position;
    return t;
}

}  // namespace player_test
