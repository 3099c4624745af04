/*
 * Turns JSON scenario steps into physics queries and emits the answers as JSON events. Each step
 * is a pair of functions: the validator throws DataError on malformed input, and the runner reads
 * the same keys again, relying on the validator having passed. Layer names are resolved only in
 * the runner, because that is where the mask bits are built.
 */
#include "engine/physics/scenario_steps.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/physics.h"

namespace rd {

namespace {

// Four decimals keep the event stream the same from run to run and machine to machine.
double round4(float v) {
    double r = std::round(static_cast<double>(v) * 10000.0) / 10000.0;
    // For example -0.00001 rounds to -0.0, which compares equal to 0 and so leaves as plain 0.0.
    return r == 0 ? 0.0 : r;  // no "-0"
}

json point(const glm::vec3& v) { return json::array({round4(v.x), round4(v.y), round4(v.z)}); }

float stepFloat(const json& step, const char* key) {
    if (!step.contains(key)) throw DataError(std::string("missing \"") + key + "\"");
    if (!step[key].is_number()) throw DataError(std::string("\"") + key + "\": expected a number");
    return step[key].get<float>();
}

void validateMask(const json& step) {
    if (!step.contains("mask")) return;
    const json& m = step["mask"];
    if (!m.is_array()) throw DataError("\"mask\": expected a list of layer names");
    for (const auto& e : m)
        if (!e.is_string()) throw DataError("\"mask\": expected a list of layer names");
}

std::uint32_t maskOf(const json& step, std::uint32_t fallback) {
    if (!step.contains("mask")) return fallback;
    // Each name sets one bit, so layer 8 adds 256 and a repeated name changes nothing. An empty
    // list gives 0, not the fallback.
    std::uint32_t bits = 0;
    for (const auto& e : step["mask"]) {
        int i = LayerMask::nameToLayer(e.get<std::string>());
        if (i < 0) throw DataError("\"mask\": no layer named \"" + e.get<std::string>() + "\"");
        bits |= 1u << i;
    }
    return bits;
}

void validateRaycast(const json& step) {
    stepVec3(step, "from");
    // When both forms are given "to" wins, here and in runRaycast, and the direction and distance
    // are not looked at.
    if (step.contains("to")) {
        stepVec3(step, "to");
    } else if (step.contains("direction")) {
        stepVec3(step, "direction");
        // Negating the comparison refuses NaN along with zero and negative lengths.
        if (!(stepFloat(step, "distance") > 0)) throw DataError("\"distance\": must be above 0");
    } else {
        throw DataError("needs \"to\", or \"direction\" with \"distance\"");
    }
    validateMask(step);
}

void runRaycast(const json& step, ScenarioOutput& out) {
    glm::vec3 from = stepVec3(step, "from");
    std::uint32_t mask = maskOf(step, LayerMask::defaultRaycastLayers);
    std::optional<RaycastHit> hit = step.contains("to") ? Physics::linecast(from, stepVec3(step, "to"), mask)
                                                        : Physics::raycast(from, stepVec3(step, "direction"),
                                                                           stepFloat(step, "distance"), mask);
    // Stays null on a miss, so the event carries a "hit" key either way.
    json h = nullptr;
    if (hit)
        h = {{"point", point(hit->point)},
             {"normal", point(hit->normal)},
             {"distance", round4(hit->distance)},
             {"object", hit->object->path()}};
    out.emit("raycast", {{"hit", h}});
}

void validateOverlap(const json& step) {
    stepVec3(step, "center");
    if (!(stepFloat(step, "radius") >= 0)) throw DataError("\"radius\": must not be negative");
    validateMask(step);
}

void runOverlap(const json& step, ScenarioOutput& out) {
    auto found = Physics::overlapSphere(stepVec3(step, "center"), stepFloat(step, "radius"),
                                        maskOf(step, LayerMask::everything));
    // Starting from an array makes an empty result print as [] and not as null.
    json paths = json::array();
    // Nothing is merged here: an object is listed once for each of its colliders in the result.
    for (Collider* c : found) paths.push_back(c->object().path());
    out.emit("overlap", {{"objects", paths}});
}

}  // namespace

void addPhysicsScenarioSteps(ScenarioSteps& steps) {
    steps.add("raycast", {validateRaycast, runRaycast});
    steps.add("overlap", {validateOverlap, runOverlap});
}

}  // namespace rd
