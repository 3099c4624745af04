/*
 * Plays a complete scenario from files and reads its output back, to check the order of log lines
 * and host calls. A step sends callFail to a component, which asks Android for a video; the host
 * records that call and sends its scripted answer to callMsg after a delay. A second scenario,
 * with a bad host section, must already fail when it is read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "engine/android.h"
#include "engine/scenario.h"
#include "hosts/scripted/host_scenario_steps.h"

using namespace rd;

namespace {

// Asks for a video when the host calls its callFail, logs what the host says.
struct VideoAsker : Component {
    RD_COMPONENT(VideoAsker)
public:
    void callFail(const std::string& s) {
        Log::info("callFail " + s);
        // The single empty text shows up as [""] in the recorded call.
        Android::call("ADShowVideo", {""});
    }
    void callMsg(const std::string& s) { Log::info("callMsg " + s); }
};
// The scenario's step and its scripted answer name these methods as text, so the names must match
// theirs.
void VideoAsker::describe(Describe<VideoAsker>& d) {
    d.op("callFail", &VideoAsker::callFail);
    d.op("callMsg", &VideoAsker::callMsg);
}

// Also makes the "data" subfolder, which is passed to runScenario.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("rd-host-scenario-" + std::to_string(rd()));
        std::filesystem::create_directories(path / "data");
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(const char* name, const std::string& text) const { std::ofstream(path / name) << text; }
};

TEST(HostScenarioRun, AStepCallsTheGameAndTheScriptedAnswerComesAfterItsDelay) {
    Folder dir;
    dir.write("host_scene.json",
              R"({"objects": [{"name": "ClientIdeMessage", "components": [{"type": "VideoAsker"}]}]})");
    dir.write("video.json", R"({
        "scene": "host_scene.json", "dt": 0.125, "until": 1.5,
        "host": {"answers": [{"on": "ADShowVideo", "after": 0.5, "object": "ClientIdeMessage",
                              "method": "callMsg", "arg": "ok"}]},
        "steps": [{"frame": 2, "do": "host", "object": "ClientIdeMessage", "method": "callFail", "arg": "start"}]})");
    ScenarioSteps steps;
    // Registered before reading, since readScenario checks the file against these steps and
    // sections.
    addCoreScenarioSteps(steps);
    hosts::addHostScenarioSteps(steps);
    std::string error;
    auto sc = readScenario(dir.path / "video.json", steps, &error);
    ASSERT_TRUE(sc) << error;
    std::ostringstream out;
    // The callback adds the test's component type to the engine, so that the scene file can name
    // it.
    runScenario(
        *sc, steps, dir.path / "data", [](Engine& e) { e.types().add<VideoAsker>(); }, out);

    std::vector<std::string> seen;  // "frame event detail"
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        json j = json::parse(line);
        std::string ev = j["event"];
        if (ev == "log")
            seen.push_back(std::to_string(j["frame"].get<long>()) + " log " + j["text"].get<std::string>());
        if (ev == "host")
            seen.push_back(std::to_string(j["frame"].get<long>()) + " host " +
                           j["method"].get<std::string>() + j["args"].dump());
    }
    // The call is made in frame 2, and 0.5 s at 0.125 s a frame is four frames, so the answer
    // arrives in frame 6, well before the end at 1.5 s.
    EXPECT_EQ(seen, (std::vector<std::string>{"2 log callFail start", "2 host ADShowVideo[\"\"]",
                                              "6 log callMsg ok"}))
        << out.str();

    // A file naming an unknown key in its host section is refused with the place.
    dir.write("bad.json",
              R"({"host": {"answers": [{"on": "x", "object": "o", "method": "m", "after": -1}]}})");
    // What is refused is the negative delay; the message gives its path inside the host section.
    EXPECT_FALSE(readScenario(dir.path / "bad.json", steps, &error));
    EXPECT_NE(error.find("/host: answers/0/after"), std::string::npos) << error;
}

}  // namespace
