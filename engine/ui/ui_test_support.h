#pragma once
// Small fixtures shared by the UI tests: a component that records the operations UI events call,
// and helpers that build elements.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"
#include "tests/support/input_feed.h"
#include "tests/support/ui_elements.h"

namespace rd::test {

/// The anchors and pivots the tests use most.
inline const glm::vec2 kHalf{0.5f}, kZero{0.0f}, kOne{1.0f};

/// Records which of its operations were called, in order.
class Recorder : public Component {
    RD_COMPONENT(Recorder)
public:
    std::vector<std::string> calls;
    void down() { calls.push_back("down"); }
    void up() { calls.push_back("up"); }
    void click() { calls.push_back("click"); }
    void backDown() { calls.push_back("backDown"); }
    void topDown() { calls.push_back("topDown"); }
    void beginDrag() { calls.push_back("beginDrag"); }
    void drag() { calls.push_back("drag"); }
    void endDrag() { calls.push_back("endDrag"); }
    void count(int n) { calls.push_back("count" + std::to_string(n)); }
    void fail() { throw SetupError("no active object named \"Canvas\""); }
    std::vector<std::string> take() {
        auto c = calls;
        calls.clear();
        return c;
    }
};

inline void Recorder::describe(Describe<Recorder>& d) {
    d.op("down", &Recorder::down).op("up", &Recorder::up).op("click", &Recorder::click);
    d.op("backDown", &Recorder::backDown).op("topDown", &Recorder::topDown);
    d.op("beginDrag", &Recorder::beginDrag).op("drag", &Recorder::drag).op("endDrag", &Recorder::endDrag);
    d.op("count", &Recorder::count).op("fail", &Recorder::fail);
}

/// Loads a field of a component from JSON as scene loading would: references are resolved by
/// path after the value is read.
inline void loadField(Component& c, const char* field, const json& value) {
    std::vector<std::function<void()>> deferred;
    LoadContext ctx;
    ctx.defer = [&](std::function<void()> f, std::string) { deferred.push_back(std::move(f)); };
    ctx.resolveObject = [&](std::string_view p) { return c.object().engine().findByPath(p); };
    const FieldInfo* f = c.classInfo().field(field);
    if (!f) throw DataError(std::string("no field ") + field);
    f->load(&c, value, ctx);
    for (auto& d : deferred) d();
}

}  // namespace rd::test
