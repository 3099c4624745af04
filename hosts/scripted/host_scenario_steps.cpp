#include "hosts/scripted/host_scenario_steps.h"

#include <nlohmann/json.hpp>

#include "engine/android.h"
#include "hosts/scripted/scripted_host.h"

namespace hosts {

using rd::DataError;
using rd::json;

namespace {

void validateHostStep(const json& s) {
    for (const char* key : {"object", "method"})
        if (!s.contains(key) || !s[key].is_string() || s[key].get<std::string>().empty())
            throw DataError(std::string(key) + ": expected a non-empty text");
    if (s.contains("arg") && s.contains("args")) throw DataError("give \"arg\" or \"args\", not both");
    if (s.contains("arg") && !s["arg"].is_string()) throw DataError("arg: expected a text");
    if (s.contains("args")) {
        if (!s["args"].is_array()) throw DataError("args: expected a list of texts");
        for (size_t i = 0; i < s["args"].size(); ++i)
            if (!s["args"][i].is_string()) throw DataError("args/" + std::to_string(i) + ": expected a text");
    }
}

void runHostStep(const json& s, rd::ScenarioOutput&) {
    rd::HostInbox& inbox = rd::Engine::current().service<rd::HostLink>().inbox();
    std::string object = s["object"].get<std::string>();
    std::string method = s["method"].get<std::string>();
    if (s.contains("arg"))
        inbox.send(object, method, s["arg"].get<std::string>());
    else if (s.contains("args"))
        inbox.send(object, method, s["args"].get<std::vector<std::string>>());
    else
        inbox.send(object, method);
}

void setupHostSection(const json& section, rd::ScenarioOutput& out) {
    std::string error;
    auto host = makeScriptedHost(
        section,
        [&out](const std::string& method, const std::vector<std::string>& args) {
            out.emit("host", {{"method", method}, {"args", args}});
        },
        &error);
    if (!host) throw DataError("host: " + error);
    rd::Engine::current().service<rd::HostLink>().install(std::move(host));
}

}  // namespace

void addHostScenarioSteps(rd::ScenarioSteps& steps) {
    steps.add("host", {validateHostStep, runHostStep});
    steps.addSection("host",
                     {[](const json& v) { readScriptedHostSection(v); }, setupHostSection, json::object()});
}

}  // namespace hosts
