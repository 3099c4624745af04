/*
 * Lets scenario files set up the simulated host and send messages to the game. Each step or
 * section is registered as a validator, which throws DataError on bad JSON, and a function that
 * acts on it and relies on those checks. The "host" section installs a desktop or a scripted host
 * in the engine's HostLink, and either one reports the game's calls as "host" events. "host" steps
 * go the other way, through the link's inbox.
 */
#include "hosts/scripted/host_scenario_steps.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/android.h"
#include "engine/log.h"
#include "engine/web.h"
#include "hosts/desktop/desktop_host.h"
#include "hosts/scripted/scripted_host.h"

namespace hosts {

using rd::DataError;
using rd::json;

namespace {

void validateHostStep(const json& s) {
    for (const char* key : {"object", "method"})
        if (!s.contains(key) || !s[key].is_string() || s[key].get<std::string>().empty())
            throw DataError(std::string(key) + ": expected a non-empty text");
    // Leaving out both is allowed and sends the message without an argument.
    if (s.contains("arg") && s.contains("args")) throw DataError("give \"arg\" or \"args\", not both");
    if (s.contains("arg") && !s["arg"].is_string()) throw DataError("arg: expected a text");
    if (s.contains("args")) {
        if (!s["args"].is_array()) throw DataError("args: expected a list of texts");
        for (size_t i = 0; i < s["args"].size(); ++i)
            if (!s["args"][i].is_string()) throw DataError("args/" + std::to_string(i) + ": expected a text");
    }
}

// Reads "object" and "method" without testing them, so validateHostStep must have passed. An empty
// "args" list still goes through the list form of send, not the form without arguments.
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

void validateHostSection(const json& section) {
    if (section.is_object() && section.contains("desktop")) {
        if (section.size() != 1) throw DataError("desktop: give the desktop host alone, without a script");
        const json& d = section["desktop"];
        // true takes the settings file as it is, an object overrides parts of it, and false is
        // refused below.
        if (d == json(true)) return;
        if (!d.is_object()) throw DataError("desktop: expected true or the settings to change");
        std::string error;
        // Checks the overrides alone; setupDesktopHost checks them again once merged with the
        // file.
        if (!readDesktopHostConfig(d, &error)) throw DataError("desktop: " + error);
        return;
    }
    // Called only for its checks; the result is dropped.
    readScriptedHostSection(section);
}

void setupDesktopHost(const json& settings, rd::ScenarioOutput& out) {
    rd::Engine& engine = rd::Engine::current();
    std::string error;
    auto file = loadDesktopHostJson(defaultDesktopHostConfigFile(engine), &error);
    if (!file) throw DataError("host: desktop: " + error);
    // update() replaces whole top-level keys: {"a": {"x": 5}} over {"a": {"x": 1, "y": 2}} loses
    // y. With true there is nothing to merge.
    if (settings.is_object()) file->update(settings);
    auto config = readDesktopHostConfig(*file, &error);
    if (!config) throw DataError("host: desktop: " + error);
    // The callback keeps a reference to out, so the output must outlive the installed host's last
    // call.
    engine.service<rd::HostLink>().install(std::make_shared<DesktopHost>(
        std::move(*config), [&out](const std::string& method, const std::vector<std::string>& args) {
            out.emit("host", {{"method", method}, {"args", args}});
        }));
}

void setupHostSection(const json& section, rd::ScenarioOutput& out) {
    // The same key test as in validateHostSection, so a section is set up as the kind it was
    // checked as.
    if (section.is_object() && section.contains("desktop")) return setupDesktopHost(section["desktop"], out);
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

void validateWaitDownloads(const json& s) {
    if (!s.contains("timeout")) return;
    const json& t = s["timeout"];
    // The type is tested first so that get<double>() cannot fail on a text.
    if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() <= 0 || t.get<double>() > 60)
        throw DataError("timeout: expected seconds, more than 0 and at most 60");
}

// Blocks the calling thread until no picture download is running or the time is up, 10 s by
// default. steady_clock keeps the wait unaffected by changes to the system time.
void runWaitDownloads(const json& s, rd::ScenarioOutput&) {
    const double timeout = s.value("timeout", 10.0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (rd::PictureRequest::running() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The count is read again, so a download that ended at the last moment is not reported.
    // Running out of time only logs an error; nothing is thrown.
    if (int left = rd::PictureRequest::running())
        rd::Log::error("waitDownloads: " + std::to_string(left) + " picture downloads still running after " +
                       std::to_string(timeout) + " s");
}

}  // namespace

// "host" is registered twice, once as a step and once as a section, each with its own pair of
// functions.
void addHostScenarioSteps(rd::ScenarioSteps& steps) {
    steps.add("host", {validateHostStep, runHostStep});
    steps.add("waitDownloads", {validateWaitDownloads, runWaitDownloads});
    steps.addSection("host", {validateHostSection, setupHostSection, json::object()});
}

}  // namespace hosts
