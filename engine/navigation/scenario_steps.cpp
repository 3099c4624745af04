// The navigation query a scenario can ask: "navpath".
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/navigation.h"

namespace rd {

namespace {

// Four decimals keep the event stream the same from run to run and machine to machine.
double round4(float v) {
    const double r = std::round(static_cast<double>(v) * 10000.0) / 10000.0;
    return r == 0 ? 0.0 : r;  // no "-0"
}

void validateNavpath(const json& step) {
    stepVec3(step, "from");
    stepVec3(step, "to");
}

void runNavpath(const json& step, ScenarioOutput& out) {
    if (!Navigation::hasMesh()) Log::warning("navpath: the scene has no navigation mesh");
    const auto path = Navigation::findPath(stepVec3(step, "from"), stepVec3(step, "to"));
    json corners = nullptr;
    if (path) {
        corners = json::array();
        for (const glm::vec3& p : *path)
            corners.push_back(json::array({round4(p.x), round4(p.y), round4(p.z)}));
    }
    out.emit("navpath", {{"corners", corners}});
}

}  // namespace

void addNavigationScenarioSteps(ScenarioSteps& steps) { steps.add("navpath", {validateNavpath, runNavpath}); }

}  // namespace rd
