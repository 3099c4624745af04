// A recorded run replays to the same game state: scene1 played through the desktop's devices
// (keys, the mouse looking and firing) or by the autopilot, with frame times that vary from frame
// to frame; the replay's final dumps of the player, the enemies and the score equal the run's.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/desktop/desktop_runtime.h"
#include "app/desktop/input_recorder.h"
#include "app/game_types.h"
#include "autopilot/register.h"
#include "engine/backends/sdl/look_finger.h"
#include "engine/backends/sdl/sdl_input.h"
#include "engine/data/scene_manager.h"
#include "engine/scenario.h"
#include "engine/scenes.h"
#include "tests/support/temp_dir.h"

using namespace rd;

namespace {

/// The desktop's devices fed with SDL events made by hand, at a frame's start as the window does.
struct ScriptedDevices : EngineService {
    explicit ScriptedDevices(Engine& e) : engine(e) {}
    // Between the recorder's -2100 and its second half's -1100, so what the events change falls
    // between the two looks at the input state.
    int order() const override { return -2000; }
    Engine& engine;
    SdlInput* devices = nullptr;
    std::function<void(long frame, std::vector<SDL_Event>&)> script;
    void input() override {
        std::vector<SDL_Event> events;
        // An autopilot run has no script, and calling an empty std::function would throw.
        // endEvents() still runs in each frame, so `devices` must be set before the first one.
        if (script) script(engine.clock().frameCount, events);
        for (auto& ev : events) devices->handle(ev);
        devices->endEvents(engine.clock().unscaledDeltaTime);
    }
};

// The event is zeroed and then given the physical key only; the layout's key code stays unset.
SDL_Event key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    return e;
}

SDL_Event mouseButton(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Position and movement are given apart, so a script can turn the view while the pointer stays on
// one point.
SDL_Event mouseMotion(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

/// Frame times between 1/120 and 1/40 s, the same sequence every run.
float frameTime(long frame) { return (0.5f + static_cast<float>((frame * 7919) % 100) / 100.0f) / 60.0f; }

/// Numbers as the event stream prints them (6 significant digits).
json tidy(const json& j) {
    if (j.is_number_float()) {
        // The live dumps hold full precision and the replay's come back from printed text, so the
        // live 1.23456789 has to become 1.23457 before the two can be equal.
        double r = std::stod(fmt::format("{:.6g}", j.get<double>()));
        return r == 0 ? json(0.0) : json(r);
    }
    if (j.is_array() || j.is_object()) {
        json o = j;
        // Works on a copy, replacing each member or element in place, down through nested lists
        // and objects.
        for (auto& [k, v] : o.items()) v = tidy(v);
        return o;
    }
    return j;
}

struct CaptureOutput : ScenarioOutput {
    std::vector<json> events;
    void emit(const std::string& event, json fields) override {
        // The name joins the fields, as in a line of the event stream, so a live dump and a parsed
        // one have the same shape.
        fields["event"] = event;
        events.push_back(tidy(fields));
    }
};

// Used for the live dumps as well as for the replay, so both go through the same "dump" step.
ScenarioSteps allSteps() {
    ScenarioSteps steps;
    app::registerGame({.steps = &steps});
    app::addDesktopScenarioSteps(steps);
    return steps;
}

/// The game's class-wide values, which outlive an engine within one process: a replay in the
/// same test process starts from what the recording started from, as a fresh process would.
json gameStatics(Engine& e) {
    json out = json::object();
    for (const ClassInfo* ci : e.types().all())
        for (const auto& st : ci->statics) out[ci->name + "." + st.name] = st.save(SaveContext{});
    return out;
}
void restoreStatics(Engine& e, const json& values) {
    for (auto& [name, v] : values.items()) {
        // Each value has its own try, so one that cannot be set does not keep the rest from being
        // restored.
        try {
            setStatic(e, name, v);
        } catch (const std::exception&) {
            // References to objects of the recording's engine: nothing to restore.
        }
    }
}

struct Recorded {
    json statics;             // the game's class-wide values before the run
    std::vector<json> dumps;  // the original run's final dumps
    std::filesystem::path file;
    glm::vec3 start{0.0f}, end{0.0f};
};

/// Plays scene1 for `frames` frames with the recorder on; `setup` adds the input.
Recorded record(const std::filesystem::path& dir, long frames, bool autopilot,
                const std::function<void(long, std::vector<SDL_Event>&)>& script) {
    Recorded r;
    Engine e{EngineConfig{.seed = 7, .dataDir = dir / "data", .logToStderr = false}};
    app::registerGame({.engine = &e});
    loadProjectData(e);
    // Taken before the scene loads and the game runs, both of which may change these values; the
    // replay puts them back at the matching point, in its setup.
    r.statics = gameStatics(e);
    if (autopilot) autopilot::enableAutopilot(e);
    auto& mgr = e.service<SceneManager>();
    EXPECT_TRUE(mgr.loadNow(mgr.indexOf("scene1")));
    // Set before start(), which writes the screen size into the file.
    Screen::setSize(1280, 720);
    SdlInput input;
    input.setWindow({1280, 720}, {1280, 720});
    auto& devices = e.service<ScriptedDevices>();
    devices.devices = &input;
    devices.script = script;
    auto& rec = e.service<app::InputRecorder>();
    // Started before the first frame, so that the engine's frame numbers and the count of recorded
    // frames agree.
    rec.start("scene1");
    r.start = e.findWithTag("Player")->transform().position();
    // The times vary but are fixed by the frame's number: frame 1 gives (0.5 + 0.19) / 60, about
    // 0.0115 s.
    for (long f = 1; f <= frames; ++f) e.runFrame(frameTime(f));
    r.end = e.findWithTag("Player")->transform().position();

    ScenarioSteps steps = allSteps();
    CaptureOutput out;
    // The dumps are run on the live engine right after the last frame, while the file asks for
    // them in the frame that follows, together with the quit.
    for (const json& s : app::InputRecorder::finalDumps(e)) steps.find("dump")->run(s, out);
    r.dumps = out.events;
    r.file = dir / "run.json";
    std::string error;
    EXPECT_TRUE(rec.write(r.file, &error)) << error;
    // Shut down here, since the replay runs an engine of its own in the same process.
    e.shutdown();
    return r;
}

std::vector<json> replayDumps(const std::filesystem::path& file, const std::filesystem::path& dir,
                              const json& statics, std::string* stream) {
    ScenarioSteps steps = allSteps();
    std::string error;
    auto sc = readScenario(file, steps, &error);
    EXPECT_TRUE(sc) << error;
    // The optional is dereferenced below. The empty result then fails the caller's comparison of
    // sizes.
    if (!sc) return {};
    std::ostringstream os;
    // The replay gets a data directory of its own, so files the recorded run left in "data" play
    // no part in it.
    runScenario(
        *sc, steps, dir / "replay-data",
        [&statics](Engine& e) {
            // The types come first, because restoreStatics() names its values by class.
            app::registerGame({.engine = &e});
            restoreStatics(e, statics);
        },
        os);
    *stream = os.str();
    std::vector<json> dumps;
    std::istringstream lines(os.str());
    for (std::string line; std::getline(lines, line);) {
        json j = json::parse(line);
        if (j["event"] != "dump") continue;
        // These say when a dump was made, not what it holds, and the live dumps do not carry them.
        for (const char* k : {"frame", "time", "gameTime"}) j.erase(k);
        dumps.push_back(j);
    }
    return dumps;
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        // A throwaway engine that only answers whether the scene exists; it is gone before the
        // test builds its own.
        Engine probe{EngineConfig{.logToStderr = false}};
        loadProjectData(probe);
        if (probe.service<SceneManager>().indexOf("scene1") < 0) GTEST_SKIP() << "no scene1 in this build";
    }
    rd::test::TempDir tmp;
    // Refers into `tmp`, which therefore has to be declared first.
    const std::filesystem::path& dir = tmp.path;
};

TEST_F(Recording, DeviceInputWithVaryingFrameTimesReplaysToTheSameState) {
    // W walks, a click on the view starts looking, the mouse turns it and fires, Space jumps,
    // R reloads, Q changes weapon, then the walk ends.
    glm::ivec2 at{640, 360};
    auto script = [&at](long f, std::vector<SDL_Event>& ev) {
        if (f == 5) ev.push_back(key(SDL_SCANCODE_W, true));
        // The point is looked up one frame before the click that uses it, and stays at the centre
        // if none is found. The y axis is turned over for SDL, which counts from the top: 200
        // becomes 520.
        if (f == 11)
            if (auto p = findLookPoint(1280, 720))
                at = {static_cast<int>(p->x), 720 - static_cast<int>(p->y)};
        if (f == 12) ev.push_back(mouseButton(at.x, at.y, true));
        if (f == 13) ev.push_back(mouseButton(at.x, at.y, false));
        // The steps run from -2 to 4 across and from -2 to 2 down, so the view drifts to one side
        // while it wavers up and down.
        if (f > 14 && f < 80)
            ev.push_back(mouseMotion(at.x, at.y, static_cast<int>(f % 7) - 2, static_cast<int>(f % 5) - 2));
        if (f == 40) ev.push_back(mouseButton(at.x, at.y, true));
        if (f == 70) ev.push_back(mouseButton(at.x, at.y, false));
        if (f == 90) ev.push_back(key(SDL_SCANCODE_SPACE, true));
        if (f == 92) ev.push_back(key(SDL_SCANCODE_SPACE, false));
        if (f == 100) ev.push_back(key(SDL_SCANCODE_R, true));
        if (f == 101) ev.push_back(key(SDL_SCANCODE_R, false));
        if (f == 110) ev.push_back(key(SDL_SCANCODE_Q, true));
        if (f == 111) ev.push_back(key(SDL_SCANCODE_Q, false));
        if (f == 150) ev.push_back(key(SDL_SCANCODE_W, false));
    };
    // The last event is in frame 150, which leaves 50 frames without any before the dumps.
    Recorded r = record(dir, 200, false, script);
    // Two empty lists would also be equal, so the run must have dumped something first.
    ASSERT_GE(r.dumps.size(), 2u);
    // Had the player stood still, equal dumps would say little about the input.
    EXPECT_GT(glm::length(r.end - r.start), 1.0f) << "the walk moved the player";

    std::string stream;
    std::vector<json> replay = replayDumps(r.file, dir, r.statics, &stream);
    // Asserted, because the loop below indexes both lists by the same number.
    ASSERT_EQ(replay.size(), r.dumps.size()) << stream;
    for (size_t i = 0; i < replay.size(); ++i) EXPECT_EQ(replay[i], r.dumps[i]) << "dump " << i;
    EXPECT_EQ(stream.find("\"level\":\"error\""), std::string::npos) << stream;
}

TEST_F(Recording, AnAutopilotRunReplaysWithoutTheAutopilot) {
    // No SDL events here: what the autopilot feeds in is recorded like any device's input. The
    // replay's setup does not enable it, so the file alone has to drive the player. The 900 frames
    // are about 15 s of play.
    Recorded r = record(dir, 900, true, {});
    EXPECT_GT(glm::length(r.end - r.start), 1.0f) << "the autopilot walked";
    std::string stream;
    std::vector<json> replay = replayDumps(r.file, dir, r.statics, &stream);
    ASSERT_EQ(replay.size(), r.dumps.size()) << stream;
    for (size_t i = 0; i < replay.size(); ++i) EXPECT_EQ(replay[i], r.dumps[i]) << "dump " << i;
}

TEST(RecordingFormat, FrameTimesAreCheckedAndPlacedInFrames) {
    const rd::test::TempDir tmp;
    const std::filesystem::path& dir = tmp.path;
    ScenarioSteps steps = allSteps();
    struct Case {
        const char* body;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {R"({"frameTimes": [0.01, 0.02, 0.5]})", nullptr},
        {R"({"frameTimes": 0.01})", "/frameTimes: expected a list"},
        {R"({"frameTimes": [0.01, -1]})", "/frameTimes/1: expected a frame time"},
        {R"({"frameTimes": [0.01, "x"]})", "/frameTimes/1: expected a frame time"},
        {R"({"steps": [{"frame": 3, "do": "mouse", "down": [7]}]})",
         "/steps/0: \"down\": expected mouse buttons"},
    };
    for (const auto& c : cases) {
        auto f = dir / "case.json";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is read.
        std::ofstream(f) << c.body;
        std::string error;
        auto sc = readScenario(f, steps, &error);
        if (!c.error) {
            EXPECT_TRUE(sc) << c.body << ": " << error;
        } else {
            EXPECT_FALSE(sc) << c.body;
            // Only a part of the message is compared; it starts with the path of the faulty entry,
            // counted from 0.
            EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " gave " << error;
        }
    }
    // An "at" step lands in the frame whose recorded times reach it; past the list, `dt` counts.
    auto f = dir / "at.json";
    // The frames end at 0.5, 0.75, 1.0, 1.1 and 1.2 s. The step at 0.7 falls into frame 2 and the
    // one at 1.2 into frame 5, although the file lists the later one first.
    std::ofstream(f) << R"({"frameTimes": [0.5, 0.25, 0.25], "dt": 0.1, "until": 1.2,
        "steps": [{"at": 1.2, "do": "dump", "static": "SpawEnemy.score"},
                  {"at": 0.7, "do": "dump", "static": "SpawEnemy.score"}]})";
    std::string error;
    auto sc = readScenario(f, steps, &error);
    ASSERT_TRUE(sc) << error;
    std::ostringstream os;
    runScenario(
        *sc, steps, dir / "data", [](Engine& e) { app::registerGame({.engine = &e}); }, os);
    std::vector<long> frames;
    std::istringstream lines(os.str());
    for (std::string line; std::getline(lines, line);) {
        json j = json::parse(line);
        if (j["event"] == "dump") frames.push_back(j["frame"].get<long>());
        if (j["event"] == "end") {
            EXPECT_EQ(j["frames"], 5) << "3 recorded frames, then 0.1 s ones to 1.2 s";
        }
    }
    // In the order of time, not in that of the file.
    EXPECT_EQ(frames, (std::vector<long>{2, 5}));
}

}  // namespace
