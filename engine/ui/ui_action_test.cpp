/*
 * Tests UiAction from binding to call: loading from JSON and saving back, the reason given for
 * each kind of bad data, copying a tree, and a target destroyed after binding. The Bound fixture
 * builds a small scene whose button events are bound to a Recorder. The tests then press the
 * button and compare the recorded names, which also fixes the order of the calls.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/log.h"
#include "engine/ui/ui_setup.h"
#include "engine/ui/ui_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

// The tree is Canvas/SimPanel/Shoot, with the Recorder on SimPanel and the Button on Shoot. The
// raw pointers lead into the engine's objects, so they are usable only while e lives.
struct Bound {
    Engine e;
    Recorder* rec;
    Button* button;
    Bound() {
        addUiTypes(e.types());
        // Loading finds component types by name in the engine's registry, so "Recorder" has to be
        // registered before any binding is read.
        e.types().add<Recorder>();
        Screen::setSize(1000, 500);
        Canvas& cv = canvas(e, "Canvas");
        auto& panel = e.createObject("SimPanel", &cv.object());
        panel.addComponent<RectTransform>().anchorMax = kOne;
        panel.getComponent<RectTransform>()->anchorMin = kZero;
        rec = &panel.addComponent<Recorder>();
        // Centred on the 1000 x 500 screen with a size of 100 x 100, so it covers 450..550 x
        // 200..300.
        auto& b = element(e, panel, "Shoot", kHalf, kHalf, kHalf, kZero, {100, 100});
        b.object().addComponent<Image>();
        button = &b.object().addComponent<Button>();
    }
};

TEST(UiAction, BindingsFromSceneDataCallTheNamedOperations) {
    Bound s;
    json data = json::parse(R"([
        {"object": "Canvas/SimPanel", "component": "Recorder", "method": "down"},
        {"object": "Canvas/SimPanel", "component": "Recorder", "method": "count", "arg": 3}
    ])");
    loadField(*s.button, "onPointerDown", data);
    // The centre of Shoot.
    UiEvents::pointerDown({500, 250});
    // List order is kept, and the integer argument 3 reaches count, which records "count3".
    EXPECT_EQ(s.rec->take(), (std::vector<std::string>{"down", "count3"}));
    // Dumps write the same form back.
    EXPECT_EQ(
        s.button->classInfo().field("onPointerDown")->save(static_cast<Component*>(s.button), SaveContext{}),
        data);
}

// The data is the whole value of onClick; the reason is a part of the message that must appear in
// the DataError.
struct ErrorCase {
    const char* name;
    const char* data;
    const char* reason;
};
// GoogleTest finds this function by its name and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class BindingErrors : public ::testing::TestWithParam<ErrorCase> {};

// loadField runs the deferred lookups as well, so the errors that need the scene, such as "names
// no object", are thrown inside the same try block as those about the JSON's shape.
TEST_P(BindingErrors, AreRefusedWithTheReason) {
    Bound s;
    const ErrorCase& c = GetParam();
    try {
        loadField(*s.button, "onClick", json::parse(c.data));
        FAIL() << c.name << ": accepted";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
}

// The misspelt key case also lacks "object", so it checks that unknown keys are reported first.
INSTANTIATE_TEST_SUITE_P(
    Ui, BindingErrors,
    ::testing::Values(
        ErrorCase{"not a list", R"({"object": "Canvas"})", "expected a list of calls"},
        ErrorCase{"not a call", R"(["Canvas"])", "expected a call object"},
        ErrorCase{"unknown type", R"([{"object": "Canvas", "component": "Nope", "method": "x"}])",
                  "unknown component type \"Nope\""},
        ErrorCase{"unknown operation", R"([{"object": "Canvas", "component": "Recorder", "method": "jump"}])",
                  "Recorder has no operation \"jump\""},
        ErrorCase{"no object", R"([{"component": "Recorder", "method": "up"}])", "needs \"object\""},
        ErrorCase{"a misspelt key", R"([{"obejct": "Canvas", "component": "Recorder", "method": "up"}])",
                  "unknown key \"obejct\""},
        ErrorCase{"an object not in the scene",
                  R"([{"object": "Canvas/Nothing", "component": "Recorder", "method": "up"}])",
                  "names no object"},
        ErrorCase{"an object without that component",
                  R"([{"object": "Canvas/SimPanel/Shoot", "component": "Recorder", "method": "up"}])",
                  "has no Recorder"},
        ErrorCase{
            "an argument of the wrong kind",
            R"([{"object": "Canvas/SimPanel", "component": "Recorder", "method": "count", "arg": "3"}])",
            "expected int"},
        ErrorCase{"a missing argument",
                  R"([{"object": "Canvas/SimPanel", "component": "Recorder", "method": "count"}])",
                  "takes an argument (int)"}));

// The button and its Recorder are both inside the copied panel, so the copy's binding must lead to
// the copied Recorder. The original's empty list shows that the click did not go there instead.
TEST(UiAction, ACopiedTreeCallsItsOwnCopies) {
    Bound s;
    s.button->onClick.add(*s.rec, "click");
    SceneObject& panel = s.rec->object();
    SceneObject& copy = s.e.instantiate(panel, panel.transform().parent());
    auto* copyRec = copy.getComponent<Recorder>();
    auto* copyButton = copy.transform().find("Shoot")->object().getComponent<Button>();
    ASSERT_NE(copyRec, s.rec);
    copyButton->click();
    EXPECT_EQ(copyRec->take(), (std::vector<std::string>{"click"}));
    EXPECT_TRUE(s.rec->calls.empty());
}

// The lost target is bound first and the live one second, so the recorded "click" proves that the
// list goes on after the error. An unknown operation, by contrast, is refused when it is bound.
TEST(UiAction, ATargetThatIsGoneIsAnErrorNotACrash) {
    Bound s;
    auto& other = s.e.createObject("Other");
    auto& target = other.addComponent<Recorder>();
    s.button->onClick.add(target, "click");
    s.button->onClick.add(*s.rec, "click");
    s.e.destroy(other);
    s.e.runFrame(0.02f);
    RecordingLog log;
    s.button->click();
    EXPECT_TRUE(log.contains(LogLevel::Error, "its object is gone"));
    EXPECT_EQ(s.rec->take(), (std::vector<std::string>{"click"}));
    EXPECT_THROW(s.button->onClick.add(*s.rec, "nothing"), SetupError);
}

}  // namespace
