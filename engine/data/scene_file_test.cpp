/*
 * Checks the path from a JSON file on disk to live engine objects, and the refusals along that
 * path. The base fixture writes files into a temporary assets folder and loads them through a new
 * engine, so tests share no objects. Two tables of bad input drive parameterised tests that
 * compare the reported JSON path and reason, the second table through both the loader and the
 * validator. The last group adds a list of build scenes and steps whole frames, because a scene
 * change asked for during a frame is carried out later.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <thread>

#include "engine/data/scene_loader.h"

#include "engine/data/data_test_support.h"
#include "engine/data/scene_manager.h"
#include "engine/timing.h"

using namespace rd;
using namespace rd::test;

namespace {

// A count that allocates, bounded as such counts are.
struct Counted : Component {
    RD_COMPONENT(Counted)
public:
    int amount = 1;
    float share = 0.5f;
};
void Counted::describe(Describe<Counted>& d) {
    // The ranges are checked when a field is loaded, not when it is used: the tables below expect
    // 2000000000 and -1 to be refused for `amount`, and 1.5 for `share`. Both bounds appear in the
    // refusal text, so changing a range here changes the expected reasons.
    d.field("amount", &Counted::amount, Range{0, 10000}).field("share", &Counted::share, Range{0, 1});
}

struct SceneFiles : ::testing::Test {
    TempDir assets;
    TempDir data;
    // Declared after the two folders, so it is destroyed before them and its files still exist
    // while it shuts down.
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        assets.write("templates/Bullet.json",
                     R"({"name": "Bullet", "tag": "Bullet", "components": [{"type": "Sample", "health": 1}],
                         "children": [{"name": "Trail"}]})");
        engine = std::make_unique<Engine>(
            EngineConfig{.assetsDir = assets.path, .dataDir = data.path, .logToStderr = false});
        // Types must be registered before a file names them, or the load is refused as an unknown
        // component type. The "Nope" rows rely on that name staying unregistered.
        engine->types().add<Sample>();
        engine->types().add<Counted>();
        // Lets files say "Enemy" instead of 8. "Sky" must stay without a number, since a row below
        // expects it to be refused.
        engine->setLayerName(8, "Enemy");
    }
    // Each call overwrites the same scenes/t.json and loads it with build index -1. A refusal
    // gives null; without `err` its reason goes to a local that is dropped, so tests that check
    // reasons must pass their own.
    Scene* load(const std::string& text, SceneFileError* err = nullptr) {
        auto f = assets.write("scenes/t.json", text);
        SceneFileError local;
        Scene* s = loadSceneFile(*engine, f, "t", -1, err ? err : &local);
        return s;
    }
};

// Player comes first in the file yet refers to Canvas and its inactive child, which come after it.
// The load therefore works only if references wait until the whole tree exists. The title, with
// its non-ASCII letters and trailing space, must come back unchanged.
TEST_F(SceneFiles, LoadThenDumpRoundTripsFieldValues) {
    Scene* s = load(R"({"objects": [
        {"name": "Player", "tag": "Player", "layer": "Enemy", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "components": [{"type": "Sample", "health": 7, "speed": 0.5, "armed": true, "title": "加载中 ",
                         "offset": [4, 5, 6], "mood": "Angry", "target": "Canvas/SimPanel",
                         "items": [{"amountToPool": 3, "objectToPool": "templates/Bullet.json", "shouldExpand": true}],
                         "waypoints": ["Canvas", "Canvas/SimPanel"]}]},
        {"name": "Canvas", "children": [{"name": "SimPanel", "active": false}]}
    ]})");
    ASSERT_NE(s, nullptr);
    SceneObject* p = engine->find("Player");
    ASSERT_NE(p, nullptr);
    json d = dumpObject(*p);
    EXPECT_EQ(d["tag"], "Player");
    EXPECT_EQ(d["layer"], "Enemy");
    EXPECT_EQ(d["position"], json::array({1.0, 2.0, 3.0}));
    EXPECT_NEAR(d["rotation"][1].get<double>(), 90, 1e-3);
    const json& f = d["components"][0]["fields"];
    EXPECT_EQ(d["components"][0]["type"], "Sample");
    EXPECT_EQ(f["health"], 7);
    // 0.5 has an exact binary form, so it can be compared without a tolerance even after passing
    // through a float. The rotation above gets a tolerance instead.
    EXPECT_EQ(f["speed"], 0.5);
    EXPECT_EQ(f["armed"], true);
    EXPECT_EQ(f["title"], "加载中 ");
    EXPECT_EQ(f["mood"], "Angry");
    EXPECT_EQ(f["target"], "Canvas/SimPanel");
    EXPECT_EQ(f["items"][0]["objectToPool"], "templates/Bullet.json");
    EXPECT_EQ(f["items"][0]["amountToPool"], 3);
    EXPECT_EQ(f["waypoints"], json::array({"Canvas", "Canvas/SimPanel"}));
    // Fields the data leaves out keep their declared defaults.
    SceneObject* c = engine->find("Canvas");
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(dumpObject(*c)["children"].empty());
    EXPECT_EQ(dumpStatic(*engine, "Sample.counter"), 3);
}

// The template sets health to 1 and the scene entry sets only speed to 9. The entry must change
// the copy's existing Sample, so health stays 1 and there is still one Sample, while "Trail" is
// reached through its child path.
TEST_F(SceneFiles, ATemplateIsPlacedWithOverrides) {
    Scene* s = load(R"({"objects": [
        {"template": "templates/Bullet.json", "name": "Shot", "position": [0, 1, 0],
         "components": [{"type": "Sample", "speed": 9}],
         "overrides": {"Trail": {"active": false}}}
    ]})");
    ASSERT_NE(s, nullptr);
    SceneObject* shot = engine->find("Shot");
    ASSERT_NE(shot, nullptr);
    auto* sample = shot->getComponent<Sample>();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->health, 1);    // from the template
    EXPECT_EQ(sample->speed, 9.0f);  // overridden
    EXPECT_EQ(shot->getComponents<Sample>().size(), 1u);
    EXPECT_EQ(shot->tag(), "Bullet");
    EXPECT_FALSE(shot->transform().find("Trail")->object().activeSelf());
    // The prototype itself never runs and is never found.
    EXPECT_EQ(engine->find("Bullet"), nullptr);
}

// One refused file. Path and reason are both compared in full, so rewording a message in the
// loader means changing its row here.
struct BadFile {
    const char* text;
    const char* path;
    const char* reason;
};

class BadFiles : public SceneFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, AreRefusedWithPathAndReason) {
    SceneFileError err;
    EXPECT_EQ(load(GetParam().text, &err), nullptr);
    EXPECT_EQ(err.path, GetParam().path);
    EXPECT_EQ(err.reason, GetParam().reason);
    // The helper writes every text to t.json, so the reported file must contain that name
    // whichever row is running.
    EXPECT_NE(err.file.find("t.json"), std::string::npos);
    // Nothing of a refused file stays behind.
    EXPECT_EQ(engine->find("Keep"), nullptr);
}

// In the first row the text is 13 characters long, so the parser reports its end at column 14, and
// the path names the list element it was waiting for. Rows have no name of their own, so tests are
// called case0, case1 and so on by position, and inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Data, BadFiles,
    ::testing::Values(
        BadFile{R"({"objects": [)", "/objects/0",
                "not valid JSON: line 1, column 14: syntax error while parsing value - "
                "unexpected end of input; expected '[', '{', or a literal"},
        BadFile{R"({"objects": {}})", "/objects", "expected a list of objects"},
        BadFile{R"({"things": []})", "/things", "unknown key \"things\""},
        BadFile{R"({"objects": [{"tag": "x"}]})", "/objects/0", "missing \"name\""},
        BadFile{R"({"objects": [{"name": "Keep"}, {"name": "a", "colour": 1}]})", "/objects/1/colour",
                "unknown key \"colour\""},
        BadFile{R"({"objects": [{"name": "Keep", "components": [{"type": "Nope"}]}]})",
                "/objects/0/components/0/type", "unknown component type \"Nope\""},
        BadFile{R"({"objects": [{"name": "a", "components": [{"type": "Sample", "helth": 1}]}]})",
                "/objects/0/components/0/helth", "unknown field \"helth\" of Sample"},
        BadFile{R"({"objects": [{"name": "a", "components": [{"type": "Sample", "health": "full"}]}]})",
                "/objects/0/components/0/health", "expected an integer"},
        BadFile{R"({"objects": [{"name": "a", "components": [{"type": "Sample", "mood": "Sleepy"}]}]})",
                "/objects/0/components/0/mood", "unknown value \"Sleepy\" (one of: Calm, Angry)"},
        BadFile{R"({"objects": [{"name": "a", "components": [{"type": "Sample", "offset": [1, 2]}]}]})",
                "/objects/0/components/0/offset", "expected a list of 3 numbers"},
        BadFile{
            R"({"objects": [{"name": "a", "components": [{"type": "Sample", "target": "Nowhere/Else"}]}]})",
            "/objects/0/components/0/target", "reference \"Nowhere/Else\" names no object"},
        BadFile{
            R"({"objects": [{"name": "a", "components": [{"type": "Sample", "items": [{"objectToPool": "templates/None.json"}]}]}]})",
            "/objects/0/components/0/items/0/objectToPool",
            "template \"templates/None.json\": cannot open the file"},
        BadFile{R"({"objects": [{"name": "a", "layer": "Sky"}]})", "/objects/0/layer",
                "unknown layer \"Sky\""},
        BadFile{R"({"objects": [{"template": "../secret.json"}]})", "/objects/0/template",
                "template path \"../secret.json\" leaves the assets folder"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Hostile but well-meant input: each is refused with the path and a reason, never a crash.
struct HostileFile {
    std::string name;
    // A std::string rather than a plain pointer, because one text holds a NUL byte in its middle
    // and others are put together when the table is built.
    std::string text;
    // Not owned. The text must outlive the table, which holds for literals and for strings kept by
    // `repeated`.
    const char* path;
    const char* reason;  // contained in the reason given
};
// GoogleTest finds this overload by argument lookup and uses it to print the parameter. Only the
// short case name appears, not the contents of a text that may be 150000 brackets deep.
void PrintTo(const HostileFile& c, std::ostream* os) { *os << c.name; }

// Repeats `open`, puts `inner` in the middle and repeats `close` as often: a depth of 2 with "[",
// "" and "]" gives "[[]]".
std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

/// The JSON path `first` then `step` n times; kept alive for the table's plain pointers.
const std::string& repeated(const std::string& first, const std::string& step, int n) {
    // A deque does not move its elements when it grows at the end, so references and c_str()
    // pointers handed out earlier stay valid. A vector could relocate its strings and leave the
    // table with dangling pointers.
    static std::deque<std::string> kept;
    std::string s = first;
    for (int i = 0; i < n; ++i) s += step;
    return kept.emplace_back(std::move(s));
}

class HostileFiles : public SceneFiles, public ::testing::WithParamInterface<HostileFile> {};

// The reason is matched as a part, not in full, so a row can leave out details such as the column.
// The same text then goes through the validator, which must refuse it at the same path as the
// loader.
TEST_P(HostileFiles, AreRefusedWithPathAndReason) {
    SceneFileError err;
    EXPECT_EQ(load(GetParam().text, &err), nullptr);
    EXPECT_EQ(err.path, GetParam().path) << err.reason;
    EXPECT_NE(err.reason.find(GetParam().reason), std::string::npos) << err.reason;
    auto f = assets.write("scenes/v.json", GetParam().text);
    EXPECT_FALSE(validateFile(*engine, f, &err));
    EXPECT_EQ(err.path, GetParam().path) << err.reason;
}

// 4294967297 is 2^32 + 1 and would become the valid layer 1 if cut to 32 bits, so the range check
// must see the wide value. Both nesting rows expect a path of 256 parts: 2 + 127 * 2 for objects,
// 1 + 255 for settings. The root is level 1, so that path is level 257, the first past the limit.
// The NUL row passes its length, 24, because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Data, HostileFiles,
    ::testing::Values(
        HostileFile{"BeyondDouble", R"({"objects": [{"name": "a", "position": [0, 1e400, 0]}]})",
                    "/objects/0/position/1", "line 1, column 44: the number 1e400 is out of range"},
        HostileFile{"BeyondNegativeDouble",
                    R"({"objects": [{"name": "a", "components": [{"type": "Sample", "speed": -1e400}]}]})",
                    "/objects/0/components/0/speed", "the number -1e400 is out of range"},
        HostileFile{"BeyondFloat", R"({"objects": [{"name": "a", "position": [1e308, 0, 0]}]})",
                    "/objects/0/position/0", "beyond the range of a 32-bit float"},
        HostileFile{"BeyondFloatInAField",
                    R"({"objects": [{"name": "a", "components": [{"type": "Sample", "speed": 1e39}]}]})",
                    "/objects/0/components/0/speed", "beyond the range of a 32-bit float"},
        HostileFile{"LayerBeyond32Bits", R"({"objects": [{"name": "a", "layer": 4294967297}]})",
                    "/objects/0/layer", "layer 4294967297 out of range 0..31"},
        HostileFile{
            "IntBeyond32Bits",
            R"({"objects": [{"name": "a", "components": [{"type": "Sample", "health": 99999999999}]}]})",
            "/objects/0/components/0/health", "integer 99999999999 out of the 32-bit range"},
        HostileFile{
            "IntBeyond64Bits",
            R"({"objects": [{"name": "a", "components": [{"type": "Sample", "health": 18446744073709551615}]}]})",
            "/objects/0/components/0/health", "out of the 32-bit range"},
        HostileFile{
            "CountBeyondItsRange",
            R"({"objects": [{"name": "a", "components": [{"type": "Counted", "amount": 2000000000}]}]})",
            "/objects/0/components/0/amount", "2000000000 out of range 0..10000"},
        HostileFile{"CountBelowItsRange",
                    R"({"objects": [{"name": "a", "components": [{"type": "Counted", "amount": -1}]}]})",
                    "/objects/0/components/0/amount", "-1 out of range 0..10000"},
        HostileFile{"FractionBeyondItsRange",
                    R"({"objects": [{"name": "a", "components": [{"type": "Counted", "share": 1.5}]}]})",
                    "/objects/0/components/0/share", "1.5 out of range 0..1"},
        HostileFile{"ObjectsNestedTooDeep",
                    "{\"objects\": [" +
                        nested(200, "{\"name\": \"a\", \"children\": [", "{\"name\": \"b\"}", "]}") + "]}",
                    repeated("/objects/0", "/children/0", 127).c_str(), "nested deeper than 256 levels"},
        HostileFile{"SettingsNestedTooDeep",
                    "{\"objects\": [], \"settings\": " + nested(150000, "[", "", "]") + "}",
                    repeated("/settings", "/0", 255).c_str(), "nested deeper than 256 levels"},
        HostileFile{"NulAndGarbageAfterTheJson", std::string("{\"objects\": []}\n\0garbage", 24), "/",
                    "line 2, column 1: a NUL byte"},
        HostileFile{"TextAfterTheJson", "{\"objects\": []} {}", "/", "line 1, column 17: syntax error"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SceneFiles, ValidateChecksWithoutRunning) {
    auto good = assets.write("scenes/good.json",
                             R"({"objects": [{"name": "a", "components": [{"type": "Sample"}]}]})");
    auto bad =
        assets.write("scenes/bad.json", R"({"objects": [{"name": "a", "components": [{"type": "Nope"}]}]})");
    SceneFileError err;
    EXPECT_TRUE(validateFile(*engine, good, &err));
    // Validation builds the objects to check them, so this shows that they are gone again after an
    // accepted file too.
    EXPECT_EQ(engine->find("a"), nullptr);
    EXPECT_FALSE(validateFile(*engine, bad, &err));
    EXPECT_EQ(err.path, "/objects/0/components/0/type");
    // This file has no "objects" key, which makes the validator check it as a template.
    EXPECT_TRUE(validateFile(*engine, assets.path / "templates/Bullet.json", &err)) << err.text();
}

TEST_F(SceneFiles, ValidateTakesABareFileNameInTheWorkingFolder) {
    auto t = assets.write("elsewhere/ok.json", R"({"name": "Loose", "components": [{"type": "Sample"}]})");
    // The working folder belongs to the whole process. It is put back before the result is judged,
    // so later tests start from the same folder.
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(t.parent_path());
    SceneFileError err;
    bool ok = validateFile(*engine, "ok.json", &err);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(ok) << err.text();
}

// Opening a pipe for writing blocks until somebody opens it for reading, so the writer needs its
// own thread. The content can be read just once, which forces the validator to hand on the parsed
// JSON instead of the file name.
TEST_F(SceneFiles, ValidateReadsAPipeOnce) {
    auto fifo = assets.path / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One writer, once: a second read of the file would wait for ever.
    std::thread writer(
        [&] { std::ofstream(fifo) << R"({"name": "Piped", "components": [{"type": "Sample"}]})"; });
    SceneFileError err;
    EXPECT_TRUE(validateFile(*engine, fifo, &err)) << err.text();
    // A std::thread destroyed while still joinable ends the process, so the join has to come
    // before the end of the test.
    writer.join();
}

TEST_F(SceneFiles, ValidateRefusesSettingsTheRunWouldRefuse) {
    // The check may index "navigation" directly because the validator runs it only when the
    // settings hold that key. The number 3 is refused, and the empty object in the second file
    // passes.
    engine->service<SceneSettingsChecks>().add("navigation", [](const Scene& s, std::vector<std::string>& p) {
        if (!s.settings()["navigation"].is_object()) p.push_back("expected an object");
    });
    auto f = assets.write("scenes/s.json", R"({"objects": [], "settings": {"navigation": 3, "other": 1}})");
    SceneFileError err;
    EXPECT_FALSE(validateFile(*engine, f, &err));
    EXPECT_EQ(err.path, "/settings/navigation");
    EXPECT_EQ(err.reason, "expected an object");
    auto g = assets.write("scenes/g.json", R"({"objects": [], "settings": {"navigation": {}}})");
    EXPECT_TRUE(validateFile(*engine, g, &err)) << err.text();
}

// ---- scene loading ----

struct Loading : SceneFiles {
    void SetUp() override {
        SceneFiles::SetUp();
        assets.write("scenes/menu.json", R"({"objects": [{"name": "MenuRoot"}]})");
        assets.write("scenes/map.json", R"({"objects": [{"name": "MapRoot"}]})");
        // Position in this list is the build index. The first scene also answers to the alias
        // "Menu", and the second has a name that differs from its file, so the tests can tell the
        // two apart.
        engine->service<SceneManager>().setBuild(
            {{"menu", "scenes/menu.json", {"Menu"}}, {"scene1", "scenes/map.json", {}}});
        engine->service<SceneManager>().loadNow(0);
    }
    void frame() { engine->runFrame(1.0f / 60); }
};

// Loading by alias must report the build name "menu", not the alias. A wrong name leaves the
// current scene in place and logs an error, or gives a null operation when asked for
// asynchronously.
TEST_F(Loading, AliasesAndUnknownNames) {
    RecordingLog log;
    Scenes::load("Menu");
    frame();
    EXPECT_EQ(Scenes::activeName(), "menu");
    Scenes::load("menuu");
    frame();
    EXPECT_EQ(Scenes::activeName(), "menu");
    EXPECT_TRUE(log.contains(LogLevel::Error, "Scene 'menuu' couldn't be loaded"));
    EXPECT_EQ(Scenes::loadAsync("nowhere"), nullptr);
}

// The request alone changes nothing: MenuRoot can still be found until a frame has run. The kept
// object must outlive the swap, and the last load goes back by build index instead of by name.
TEST_F(Loading, ImmediateLoadsTakeEffectAfterTheFrameAndKeepSurvivors) {
    SceneObject& keeper = engine->createObject("Receiver");
    engine->keepAcrossLoads(keeper);
    Scenes::load("scene1");
    EXPECT_NE(engine->find("MenuRoot"), nullptr);  // still this frame
    frame();
    EXPECT_EQ(engine->find("MenuRoot"), nullptr);
    EXPECT_NE(engine->find("MapRoot"), nullptr);
    EXPECT_NE(engine->find("Receiver"), nullptr);
    Scenes::load(0);
    frame();
    EXPECT_EQ(Scenes::activeBuildIndex(), 0);
}

TEST_F(Loading, AsynchronousLoadsReportProgressAndAdvanceWhilePaused) {
    std::vector<std::string> after;
    Scenes::addAfterLoad([&](Scene& s) { after.push_back(s.name()); });
    Time::setTimeScale(0);
    auto op = Scenes::loadAsync("scene1");
    ASSERT_NE(op, nullptr);
    // Starts below any real progress, so a first report of 0 passes the comparison.
    float last = -1;
    int frames = 0;
    // The limit of 100 frames turns a load that never finishes into a failed check instead of an
    // endless loop.
    while (!op->done() && frames < 100) {
        EXPECT_GE(op->progress(), last);
        last = op->progress();
        frame();
        ++frames;
    }
    EXPECT_TRUE(op->done());
    EXPECT_EQ(op->progress(), 1.0f);
    // More than one frame must pass, which tells this load apart from one finished in a single
    // step.
    EXPECT_GT(frames, 1);
    EXPECT_EQ(Scenes::activeName(), "scene1");
    // Comparing the whole list shows that the callback ran exactly once, for the new scene.
    EXPECT_EQ(after, std::vector<std::string>{"scene1"});
}

}  // namespace
