/*
 * Tests the scripted host at two levels: directly, through a fixture that installs it in an
 * engine, and through the scenario section and steps that set it up from JSON. Calls go out
 * through the Android interface, frames are run by hand, and a receiver component notes what comes
 * back and in which frame. Recorded calls, pending answers and frame numbers are then compared
 * with the expected order. Time moves only through runFrame(), which makes the timing checks
 * repeatable.
 */
#include <gtest/gtest.h>

#include "engine/timing.h"
#include "engine/web.h"
#include "hosts/scripted/host_scenario_steps.h"
#include "hosts/scripted/scripted_host.h"

using namespace rd;
using hosts::ScriptedHost;

namespace {

// Plays the game object that the host answers. Each handler notes its name, its argument and the
// current frame, so a test can check order and timing as well as content.
struct Receiver : Component {
    RD_COMPONENT(Receiver)
public:
    struct Got {
        std::string method;
        // Stays empty for hideNavite, which takes no argument.
        Value arg;
        long frame;
    };
    std::vector<Got> got;
    void callMsg(const std::string& s) { got.push_back({"callMsg", Value(s), Time::frameCount()}); }
    void callAbPath(const std::vector<std::string>& s) {
        got.push_back({"callAbPath", Value(s), Time::frameCount()});
    }
    void hideNavite() { got.push_back({"hideNavite", Value{}, Time::frameCount()}); }
    void callChannel(const std::string& s) { got.push_back({"callChannel", Value(s), Time::frameCount()}); }
    void callNaviteData(const std::string& s) {
        got.push_back({"callNaviteData", Value(s), Time::frameCount()});
    }
};
// The host names its target method by text, so each handler has to be listed here under the name
// the sections use.
void Receiver::describe(Describe<Receiver>& d) {
    d.op("callMsg", &Receiver::callMsg);
    d.op("callAbPath", &Receiver::callAbPath);
    d.op("hideNavite", &Receiver::hideNavite);
    d.op("callChannel", &Receiver::callChannel);
    d.op("callNaviteData", &Receiver::callNaviteData);
}

// The thread id tells calls made on the main thread from those made inside a UI thread task.
struct Recorded {
    std::string method;
    std::vector<std::string> args;
    std::thread::id thread;
};

// An engine with a scripted host built from `section` and an object named "ClientIdeMessage" that
// carries the receiver. The section's answers have to name that object to reach it.
struct Fixture {
    std::vector<Recorded> calls;  // outlives the engine and the host recording into it
    Engine engine{EngineConfig{.logToStderr = false}};
    ScriptedHost* host = nullptr;
    Receiver* receiver = nullptr;

    explicit Fixture(const json& section) {
        std::string error;
        auto h = hosts::makeScriptedHost(
            section,
            [this](const std::string& m, const std::vector<std::string>& a) {
                calls.push_back({m, a, std::this_thread::get_id()});
            },
            &error);
        // A constructor cannot use gtest's ASSERT macros, so a refused section ends the test by
        // throwing its reason.
        if (!h) throw std::runtime_error(error);
        // Kept as a plain pointer because the link owns the host after install(); it is valid only
        // while the host stays installed.
        host = h.get();
        engine.service<HostLink>().install(std::move(h));
        receiver = &engine.createObject("ClientIdeMessage").addComponent<Receiver>();
    }
};

// Pairs each faulty section with a piece of the expected error, mostly the path to the faulty
// place. The cases cover the section itself, single answers, the method lists, a name in both
// lists and picture folders that would leave the assets folder. A full section is then read back
// value by value.
TEST(ScriptedHostSection, RefusesWhatItDoesNotUnderstandWithTheReason) {
    struct Case {
        const char* section;
        const char* fragment;
    };
    const Case bad[] = {
        {R"([])", "expected an object"},
        {R"({"answer": []})", "unknown key \"answer\""},
        {R"({"answers": {}})", "answers: expected a list"},
        {R"({"answers": [3]})", "answers/0: expected an answer object"},
        {R"({"answers": [{"after": 1, "object": "o", "method": "m"}]})", "answers/0/on: missing"},
        {R"({"answers": [{"on": "", "object": "o", "method": "m"}]})",
         "answers/0/on: expected a non-empty text"},
        {R"({"answers": [{"on": "x", "object": "o"}]})", "answers/0/method: missing"},
        {R"({"answers": [{"on": "x", "object": "o", "method": "m", "after": -1}]})", "answers/0/after"},
        {R"({"answers": [{"on": "x", "object": "o", "method": "m", "after": "1"}]})", "answers/0/after"},
        {R"({"answers": [{"on": "x", "object": "o", "method": "m", "arg": 5}]})",
         "answers/0/arg: expected a text"},
        {R"({"answers": [{"on": "x", "object": "o", "method": "m", "args": ["a", 1]}]})", "answers/0/args/1"},
        {R"({"answers": [{"on": "x", "object": "o", "method": "m", "arg": "a", "args": []}]})", "not both"},
        {R"({"answers": [{"on": "x", "object": "o", "method": "m", "delay": 1}]})",
         "answers/0: unknown key \"delay\""},
        {R"({"missing": "ADShowVideo"})", "missing: expected a list"},
        {R"({"fail": [""]})", "fail/0"},
        {R"({"missing": ["A"], "fail": ["A"]})", "both"},
        {R"({"pictures": ""})", "pictures"},
        {R"({"pictures": "../elsewhere"})", "pictures"},
        {R"({"pictures": "/tmp"})", "pictures"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.section);
        std::string error;
        // The recorder can be empty, since these sections are refused before a host exists.
        EXPECT_EQ(hosts::makeScriptedHost(json::parse(c.section), {}, &error), nullptr);
        // Only a fragment is searched for, so the wording around it can change without breaking
        // the test.
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    auto ok = hosts::readScriptedHostSection(json::parse(R"({
        "answers": [{"on": "ADShowVideo", "after": 0.5, "object": "ClientIdeMessage", "method": "callMsg", "arg": "ok"},
                    {"on": "onReady", "object": "ClientIdeMessage", "method": "callAbPath", "args": ["a"]},
                    {"on": "x", "object": "ClientIdeMessage", "method": "hideNavite"}],
        "missing": ["ADShowMobileType"], "fail": ["ADShowQuit"]})"));
    ASSERT_EQ(ok.answers.size(), 3u);
    EXPECT_DOUBLE_EQ(ok.answers[0].after, 0.5);
    EXPECT_EQ(ok.answers[0].arg.asText(), "ok");
    // An answer without "after" has delay 0.
    EXPECT_DOUBLE_EQ(ok.answers[1].after, 0);
    EXPECT_EQ(ok.answers[1].arg.asTextList(), std::vector<std::string>{"a"});
    EXPECT_TRUE(ok.answers[2].arg.isNone());
    // No key is required: an empty object gives a host without answers.
    EXPECT_TRUE(hosts::readScriptedHostSection(json::object()).answers.empty());
}

// With the time scale at 0 scaled time stands still, so the answers can arrive only if the delay
// is counted in unscaled time.
TEST(ScriptedHost, AnswersTheObjectsMethodWithItsArgumentAfterTheDelayInUnscaledTime) {
    Fixture f(json::parse(R"({"answers": [
        {"on": "ADShowVideo", "after": 0.5, "object": "ClientIdeMessage", "method": "callMsg", "arg": "ok"}]})"));
    Time::setTimeScale(0);  // the game is paused while the advertisement shows
    // Steps of 0.125 s are exact in binary, so the due times fall exactly on frames: 0.125 + 0.5 =
    // 0.625 is the end of five steps, 0.25 + 0.5 = 0.75 of six.
    f.engine.runFrame(0.125f);
    Android::call("ADShowVideo", {""});  // at 0.125 s: due at 0.625 s, frame 5
    f.engine.runFrame(0.125f);
    Android::call("ADShowVideo", {""});  // at 0.25 s: due at 0.75 s, frame 6
    // Both calls are queued separately, although they match the same answer.
    EXPECT_EQ(f.host->pendingAnswers(), 2u);
    // Two frames have run already, so the loop counts on from 3 and ends in the frame of the
    // second answer.
    for (int frame = 3; frame <= 6; ++frame) f.engine.runFrame(0.125f);
    ASSERT_EQ(f.receiver->got.size(), 2u);
    EXPECT_EQ(f.receiver->got[0].method, "callMsg");
    EXPECT_EQ(f.receiver->got[0].arg.asText(), "ok");
    EXPECT_EQ(f.receiver->got[0].frame, 5);
    EXPECT_EQ(f.receiver->got[1].frame, 6);
    EXPECT_EQ(f.host->pendingAnswers(), 0u);
}

// Calls the host from the input phase before the link delivers, as a scenario step does.
struct EarlyCaller : EngineService {
    explicit EarlyCaller(Engine&) {}
    // Matches no frame until a test sets it, so the service stays idle by default.
    long inFrame = -1;
    int order() const override { return -1000; }
    void input() override {
        if (Time::frameCount() == inFrame) Android::call("onReady", {""});
    }
};

// The call is made in frame 2, ahead of the link's delivery in the same input phase. With no delay
// the answers are already due by time, so only the frame rule holds them back: 2 < 2 fails in
// frame 2, and 2 < 3 lets them go in frame 3.
TEST(ScriptedHost, AnImmediateAnswerNeverArrivesInTheFrameOfItsCall) {
    Fixture f(json::parse(R"({"answers": [
        {"on": "onReady", "object": "ClientIdeMessage", "method": "callAbPath", "args": ["p1", "p2"]},
        {"on": "onReady", "object": "ClientIdeMessage", "method": "hideNavite"}]})"));
    f.engine.service<EarlyCaller>().inFrame = 2;
    f.engine.runFrame(0.02f);
    f.engine.runFrame(0.02f);
    EXPECT_TRUE(f.receiver->got.empty());
    f.engine.runFrame(0.02f);
    // Both answers have the same due time, so they arrive in the order in which the section lists
    // them.
    ASSERT_EQ(f.receiver->got.size(), 2u);
    EXPECT_EQ(f.receiver->got[0].method, "callAbPath");
    EXPECT_EQ(f.receiver->got[0].arg.asTextList(), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(f.receiver->got[0].frame, 3);
    EXPECT_EQ(f.receiver->got[1].method, "hideNavite");
}

// Both refused methods also have an answer in the section. Since the error is raised before
// anything is queued, neither answer may show up, while the calls themselves must still be
// recorded.
TEST(ScriptedHost, MissingAndFailingMethodsRaiseAreRecordedAndDoNotAnswer) {
    Fixture f(json::parse(R"({"missing": ["ADShowMobileType"], "fail": ["ADShowQuit"], "answers": [
        {"on": "ADShowQuit", "object": "ClientIdeMessage", "method": "hideNavite"},
        {"on": "ADShowMobileType", "object": "ClientIdeMessage", "method": "hideNavite"}]})"));
    HostLink& link = f.engine.service<HostLink>();
    try {
        Android::call("ADShowMobileType");
        // Reached only if the call did not throw.
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.kind(), HostError::Kind::MissingMethod);
    }
    try {
        Android::call("ADShowQuit", {"x"});
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.kind(), HostError::Kind::Failed);
    }
    // A method the section does not mention is accepted and recorded, but has no answer.
    Android::call("ADShowPop");
    // The two calls that threw must not leave a handle open either.
    EXPECT_EQ(link.openHandles(), 0);
    ASSERT_EQ(f.calls.size(), 3u);
    EXPECT_EQ(f.calls[0].method, "ADShowMobileType");
    EXPECT_EQ(f.calls[1].method, "ADShowQuit");
    EXPECT_EQ(f.calls[1].args, std::vector<std::string>{"x"});
    EXPECT_EQ(f.calls[2].method, "ADShowPop");
    EXPECT_EQ(f.host->pendingAnswers(), 0u);
    // Runs a frame as well, so an answer that slipped past the pending count would be seen
    // arriving.
    f.engine.runFrame(0.02f);
    EXPECT_TRUE(f.receiver->got.empty());
}

// Checks the order of events and the thread: the request is recorded first, then the call made
// inside the task, and both are there when runOnUiThread() returns.
TEST(ScriptedHost, AUiThreadTaskRunsOnTheHostsThreadBeforeTheCallReturns) {
    Fixture f(json::object());
    // Captures log output for the last check, where the failure shows up only in the log.
    RecordingLog log;
    std::thread::id ranOn;
    // The activity is fetched on the main thread and carried into the task by value; `ranOn` can
    // be taken by reference because the call waits until the task has ended.
    Android::runOnUiThread([&ranOn, a = AndroidActivity::current()] {
        ranOn = std::this_thread::get_id();
        a.call("moreGame", {"MOLVERA"});
    });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(ranOn, f.host->uiThread());
    ASSERT_EQ(f.calls.size(), 2u);
    EXPECT_EQ(f.calls[0].method, "runOnUiThread");
    EXPECT_EQ(f.calls[1].method, "moreGame");
    EXPECT_EQ(f.calls[1].args, std::vector<std::string>{"MOLVERA"});
    EXPECT_EQ(f.calls[1].thread, f.host->uiThread());
    // The activity captured by the task must have been released by now as well.
    EXPECT_EQ(f.engine.service<HostLink>().openHandles(), 0);
    // What fails inside the task is the engine's to log, on the main thread.
    Android::runOnUiThread([] { AndroidActivity().call("shareGame"); });
    // The failing task did not throw into the test; its error text reached the log through the
    // host instead.
    EXPECT_TRUE(log.contains(LogLevel::Error, "host UI thread"));
}

// Keeps emitted events in memory, in order, instead of printing them, so that tests can compare
// name and fields.
class CapturingOutput : public ScenarioOutput {
public:
    std::vector<std::pair<std::string, json>> events;
    void emit(const std::string& event, json fields) override {
        events.emplace_back(event, std::move(fields));
    }
};

// Takes the section and the step through the same path as a run: look up, validate, set up, then
// run. The host's answer and the step's own calls land in the same receiver, so their order can be
// read from one list.
TEST(HostScenario, TheSectionRecordsHostCallsAndTheStepCallsTheGameInItsFrame) {
    ScenarioSteps steps;
    hosts::addHostScenarioSteps(steps);
    const ScenarioStepDef* step = steps.find("host");
    const ScenarioSectionDef* section = steps.findSection("host");
    ASSERT_TRUE(step && section);
    EXPECT_EQ(section->absent, json::object()) << "a run without the section still records host calls";

    // An object and a non-empty method are required, the argument has to be text or a list of
    // texts, and "arg" excludes "args".
    const char* badSteps[] = {R"({"method": "m"})",
                              R"({"object": "o"})",
                              R"({"object": "o", "method": ""})",
                              R"({"object": "o", "method": "m", "arg": 1})",
                              R"({"object": "o", "method": "m", "args": [1]})",
                              R"({"object": "o", "method": "m", "arg": "a", "args": ["a"]})"};
    for (const char* s : badSteps) EXPECT_THROW(step->validate(json::parse(s)), DataError) << s;
    EXPECT_THROW(section->validate(json::parse(R"({"fail": "x"})")), DataError);

    Engine e(EngineConfig{.logToStderr = false});
    CapturingOutput out;
    section->setup(
        json::parse(
            R"({"answers": [{"on": "ADShowAward", "object": "ClientIdeMessage", "method": "callMsg", "arg": "done"}]})"),
        out);
    auto& r = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    // Called before any frame has run, so the answer is due in the first one.
    Android::call("ADShowAward", {"UnlockLevel2"});
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0].first, "host");
    // In this JSON notation a list of pairs with text keys becomes an object, and {"UnlockLevel2"}
    // a list with one text.
    EXPECT_EQ(out.events[0].second, json({{"method", "ADShowAward"}, {"args", {"UnlockLevel2"}}}));

    e.runFrame(0.02f);  // the answer
    ASSERT_EQ(r.got.size(), 1u);
    step->validate(json::parse(
        R"({"do": "host", "object": "ClientIdeMessage", "method": "callAbPath", "args": ["x"]})"));
    step->run(
        json::parse(R"({"do": "host", "object": "ClientIdeMessage", "method": "callAbPath", "args": ["x"]})"),
        out);
    // Without "arg" or "args" the method is called with no argument, which the receiver notes as
    // an empty value.
    step->run(json::parse(R"({"do": "host", "object": "ClientIdeMessage", "method": "hideNavite"})"), out);
    step->run(
        json::parse(R"({"do": "host", "object": "ClientIdeMessage", "method": "callMsg", "arg": "hi"})"),
        out);
    e.runFrame(0.02f);
    // One answer from before plus three step calls, which all arrive in this single frame and in
    // the order they were made.
    ASSERT_EQ(r.got.size(), 4u);
    EXPECT_EQ(r.got[1].arg.asTextList(), std::vector<std::string>{"x"});
    EXPECT_TRUE(r.got[2].arg.isNone());
    EXPECT_EQ(r.got[3].arg.asText(), "hi");
}

// The simulator replaces the scripted host under the same section, so "desktop" cannot be combined
// with "answers". Its calls must still reach the output as "host" events.
TEST(HostScenario, TheDesktopHostCanStandInAndItsCallsPrintAsHostEvents) {
    ScenarioSteps steps;
    hosts::addHostScenarioSteps(steps);
    const ScenarioSectionDef* section = steps.findSection("host");
    // In turn: a value that is neither true nor an object, a mix with scripted keys, an unknown
    // key and a negative duration.
    const char* bad[] = {R"({"desktop": 1})", R"({"desktop": true, "answers": []})",
                         R"({"desktop": {"adSecs": 1}})", R"({"desktop": {"adSeconds": -1}})"};
    for (const char* b : bad) EXPECT_THROW(section->validate(json::parse(b)), DataError) << b;
    section->validate(json::parse(R"({"desktop": true})"));

    Engine e(EngineConfig{.logToStderr = false});
    CapturingOutput out;
    section->setup(json::parse(R"({"desktop": {"adSeconds": 0.05, "channel": {"ysclBtn": true}}})"), out);
    auto& r = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    Android::call("onReady", {""});
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0].second, json({{"method", "onReady"}, {"args", {""}}}));
    e.runFrame(0.02f);
    ASSERT_EQ(r.got.size(), 1u);
    // The whole object is compared, so a key left over from the file's "channel" would fail the
    // test: a given key replaces the file's value and is not merged into it.
    EXPECT_EQ(json::parse(r.got[0].arg.asText()), json({{"ysclBtn", true}}))
        << "the given keys replace the file's";
}

// Follows a picture from the section to a texture: the folder is served, its address is put into
// the answer's text, and the receiver's URL is then downloaded for real over loopback.
TEST(HostScenario, ThePictureFolderIsServedAndItsAddressFillsTheAnswers) {
    ScenarioSteps steps;
    hosts::addHostScenarioSteps(steps);
    const ScenarioStepDef* wait = steps.find("waitDownloads");
    ASSERT_NE(wait, nullptr);
    // A timeout of 0 and one of 61 seconds both lie outside the accepted range.
    EXPECT_THROW(wait->validate(json::parse(R"({"timeout": 0})")), DataError);
    EXPECT_THROW(wait->validate(json::parse(R"({"timeout": 61})")), DataError);
    Engine e(EngineConfig{.logToStderr = false});
    CapturingOutput out;
    // The answer's text is itself JSON, hence the escaped quotes. "${pictures}" stays in it until
    // the answer is sent.
    steps.findSection("host")->setup(json::parse(R"({"pictures": "host/ads", "answers": [
        {"on": "ADShowNative", "object": "ClientIdeMessage", "method": "callNaviteData",
         "arg": "{\"imgUrlList\": [\"${pictures}/icon.png\"]}"}]})"),
                                     out);
    auto& r = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    Android::call("ADShowNative");
    e.runFrame(0.02f);
    ASSERT_EQ(r.got.size(), 1u);
    const std::string url = json::parse(r.got[0].arg.asText())["imgUrlList"][0];
    // rfind with position 0 tests for a prefix. The port is not known beforehand, so only the part
    // before it is compared.
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    auto picture = PictureRequest::start(url);
    // An empty step uses the default timeout. run() returns once the download started above has
    // ended, so no further frame is needed before the checks.
    wait->run(json::object(), out);
    EXPECT_TRUE(picture->done());
    // A failed download has ended too, so the error text and the texture's width are checked as
    // well.
    EXPECT_EQ(picture->error(), "");
    EXPECT_EQ(picture->texture().width, 128);
}

}  // namespace
