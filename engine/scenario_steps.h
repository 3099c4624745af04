#pragma once
// Scenario steps by name. The scenario runner owns the file format and the event stream; each
// engine kind adds the steps it answers (physics queries, UI clicks, host calls...).
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/scene.h"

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

/// A top-level key of a scenario file answered by an engine kind ("host", "screen", ...).
struct ScenarioSectionDef {
    /// Checks the section's value when the file is read; throws DataError with the reason.
    std::function<void(const json& value)> validate;
    /// Applies it once the engine exists, before the first scene loads.
    std::function<void(const json& value, ScenarioOutput& out)> setup;
    /// Applied with this value when the file leaves the key out (null: not at all).
    json absent;
};

class ScenarioSteps {
public:
    void add(std::string name, ScenarioStepDef def) { steps_[std::move(name)] = std::move(def); }
    const ScenarioStepDef* find(std::string_view name) const {
        auto it = steps_.find(name);
        return it == steps_.end() ? nullptr : &it->second;
    }
    void addSection(std::string name, ScenarioSectionDef def) { sections_[std::move(name)] = std::move(def); }
    const ScenarioSectionDef* findSection(std::string_view name) const {
        auto it = sections_.find(name);
        return it == sections_.end() ? nullptr : &it->second;
    }
    const std::map<std::string, ScenarioSectionDef, std::less<>>& sections() const { return sections_; }

private:
    std::map<std::string, ScenarioStepDef, std::less<>> steps_;
    std::map<std::string, ScenarioSectionDef, std::less<>> sections_;
};

/// Reads [x, y, z] (or [x, y]) from a step's argument; throws DataError naming the key.
glm::vec3 stepVec3(const json& step, const char* key);
glm::vec2 stepVec2(const json& step, const char* key);

}  // namespace rd
