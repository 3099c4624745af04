// Scenario files that would run for ever or do nothing are refused with the reason.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/data/data_test_support.h"
#include "engine/data/scenario_runner.h"

using namespace rd;
using namespace rd::test;

namespace {

// One file that must be refused. The error is matched as a part of the message, since readScenario
// puts the file's path in front, and that depends on the temporary directory.
struct RefusedScenario {
    const char* name;
    std::string text;
    const char* error;  // contained in the error given
};
// Lets gtest print the case's name; without it a failure would show the raw bytes of the struct.
void PrintTo(const RefusedScenario& c, std::ostream* os) { *os << c.name; }

class RefusedScenarios : public ::testing::TestWithParam<RefusedScenario> {};

// Only reads, never runs: each of these faults has to be found before an engine exists. The core
// steps are registered so that faults inside a step's own arguments are reached too.
TEST_P(RefusedScenarios, NameThePathAndTheReason) {
    TempDir dir;
    ScenarioSteps steps;
    addCoreScenarioSteps(steps);
    std::string error;
    EXPECT_FALSE(readScenario(dir.write("s.json", GetParam().text), steps, &error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// Some cases hold values that pass alone and fail together: 86400 s at 0.0001 s a frame is
// 864,000,000 frames, far over 10,000,000. 4294967297 is 2^32 + 1 and would turn into 1 if it were
// cut to 32 bits. The deep value sits in a static `set`, whose validation does not look at the
// value, so the refusal has to come from reading the JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedScenarios,
    ::testing::Values(
        RefusedScenario{"TinyDt", R"({"dt": 1e-300})", "/dt: expected a frame time from 0.0001 to 1 seconds"},
        RefusedScenario{"LongUntil", R"({"until": 1e12})", "/until: expected seconds from 0 to 86400"},
        RefusedScenario{"TooManyFrames", R"({"dt": 0.0001, "until": 86400})",
                        "/until: more than 10000000 frames"},
        RefusedScenario{"UntilBeyondDouble", R"({"until": 1e400})", "the number 1e400 is out of range"},
        RefusedScenario{"StepWithoutTime", R"({"steps": [{"do": "quit"}]})",
                        "/steps/0: missing \"at\" or \"frame\""},
        RefusedScenario{"StepAfterUntil", R"({"until": 2, "steps": [{"at": 3, "do": "quit"}]})",
                        "/steps/0/at: after the end of the run"},
        RefusedScenario{"FrameAfterUntil", R"({"until": 1, "steps": [{"frame": 500, "do": "quit"}]})",
                        "/steps/0/frame: after the end of the run"},
        RefusedScenario{"NegativeTimescale", R"({"steps": [{"at": 1, "do": "timescale", "value": -1}]})",
                        "/steps/0: \"value\": expected a time scale from 0 to 100"},
        RefusedScenario{"SettingBeyond32Bits", R"({"settings": {"bestscore": 99999999999}})",
                        "/settings/bestscore: integer 99999999999 out of the 32-bit range"},
        RefusedScenario{"MessageIntBeyond32Bits",
                        R"({"steps": [{"at": 1, "do": "message", "object": "a", "name": "damage",
                            "value": {"int": 4294967297}}]})",
                        "/steps/0: integer 4294967297 out of the 32-bit range"},
        RefusedScenario{"DeepSetValue",
                        R"({"steps": [{"at": 1, "do": "set", "static": "A.b", "value": )" +
                            std::string(300, '[') + std::string(300, ']') + "}]}",
                        "nested deeper than 256 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader checks only the kind of `scene`, so these files are accepted and the refusal comes
// from runScenario, as result 2 and a reason, before any frame.
TEST(Scenarios, AFirstSceneThatIsNotThereEndsTheRunWithTheReason) {
    TempDir dir;
    ScenarioSteps steps;
    addCoreScenarioSteps(steps);
    std::string error;
    // A name that is neither a build scene nor a file, an index past the build, and a negative
    // index, which is an integer but no index.
    for (const char* text : {R"({"scene": "no_such_scene"})", R"({"scene": 99})", R"({"scene": -1})"}) {
        auto sc = readScenario(dir.write("s.json", text), steps, &error);
        ASSERT_TRUE(sc) << error;
        std::ostringstream out;
        // Emptied so that the text found below can only come from the run.
        error.clear();
        EXPECT_EQ(runScenario(*sc, steps, dir.path / "data", {}, out, &error), 2) << text;
        EXPECT_NE(error.find("/scene: no build"), std::string::npos) << error;
        EXPECT_EQ(out.str().find("\"end\""), std::string::npos) << "nothing ran";
    }
}

// Values that overflow while the game runs: a dump names them, since null would read as none.
struct Overflowing : Component {
    RD_COMPONENT(Overflowing)
public:
    // Just under the float limit of about 3.4e38, so the first multiplication by 10 gives
    // infinity, and infinity minus infinity gives NaN. By frame 3 all three fields have left the
    // finite range.
    float grow = 3e38f;
    float shrink = -3e38f;
    float broken = 0;
    void onFrame() override {
        grow *= 10;
        shrink *= 10;
        broken = grow - grow;
    }
};
void Overflowing::describe(Describe<Overflowing>& d) {
    d.field("grow", &Overflowing::grow)
        .field("shrink", &Overflowing::shrink)
        .field("broken", &Overflowing::broken);
}

TEST(Scenarios, DumpsNameNumbersThatOverflowedInsteadOfPrintingNull) {
    TempDir dir;
    // Written beside s.json, because a relative scene path that is not found from the working
    // directory is looked up next to the scenario file.
    dir.write("s_scene.json", R"({"objects": [{"name": "O", "components": [{"type": "Overflowing"}]}]})");
    ScenarioSteps steps;
    addCoreScenarioSteps(steps);
    std::string error;
    auto sc = readScenario(dir.write("s.json", R"({"scene": "s_scene.json", "until": 0.1,
        "steps": [{"frame": 3, "do": "dump", "object": "O", "component": "Overflowing"}]})"),
                           steps, &error);
    ASSERT_TRUE(sc) << error;
    std::ostringstream out;
    // The type is added in the setup callback, which runs before the scene that names it is
    // loaded.
    runScenario(
        *sc, steps, dir.path / "data", [](Engine& e) { e.types().add<Overflowing>(); }, out);
    std::istringstream lines(out.str());
    bool dumped = false;
    for (std::string line; std::getline(lines, line);) {
        // Checked on every line, log lines included, before the filter for dumps.
        EXPECT_EQ(line.find("null"), std::string::npos) << line;
        json j = json::parse(line);
        if (j["event"] != "dump") continue;
        dumped = true;
        const json& state = j["state"]["components"][0]["fields"];
        EXPECT_EQ(state["grow"], "Infinity") << line;
        EXPECT_EQ(state["shrink"], "-Infinity") << line;
        EXPECT_EQ(state["broken"], "NaN") << line;
    }
    // Without this the test would pass when no dump came out, since the checks on the fields would
    // never run.
    EXPECT_TRUE(dumped) << out.str();
}

}  // namespace
