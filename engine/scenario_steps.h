#pragma once
// Scenario steps by name. The scenario runner owns the file format and the event stream; each
// engine kind adds the steps it answers (physics queries, UI clicks, host calls...).
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/reflect.h"

namespace rd {

/// Where a step writes its events: one JSON object per line, to which the runner adds
/// "frame", "time", "gameTime" and "event".
class ScenarioOutput {
public:
    virtual ~ScenarioOutput() = default;
    virtual void emit(const std::string& event, json fields) = 0;
};

struct ScenarioStepDef {
    /// Checks the step's arguments when the file is read; throws DataError with the reason.
    std::function<void(const json& step)> validate;
    /// Runs the step in the input phase of its frame. Errors are logged, the run goes on.
    std::function<void(const json& step, ScenarioOutput& out)> run;
};

class ScenarioSteps {
public:
    void add(std::string name, ScenarioStepDef def) { steps_[std::move(name)] = std::move(def); }
    const ScenarioStepDef* find(std::string_view name) const {
        auto it = steps_.find(name);
        return it == steps_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, ScenarioStepDef, std::less<>> steps_;
};

/// Reads [x, y, z] (or [x, y]) from a step's argument; throws DataError naming the key.
glm::vec3 stepVec3(const json& step, const char* key);
glm::vec2 stepVec2(const json& step, const char* key);

}  // namespace rd
