/*
 * Tests the scenario steps for UI input by running them inside engine frames and by checking their
 * validators alone. The Steps fixture binds the three pointer events of one button to a Recorder
 * on the canvas. Tests of behaviour go through frame, which validates and then runs each step;
 * tests of bad data call validate only, and the test of setup errors calls run directly.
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

// Running a step needs an output to write to; this one drops whatever it gets.
struct NullOutput : ScenarioOutput {
    void emit(const std::string&, json) override {}
};

// Bindings are made with add here and not from JSON, so they need no lookup of component types by
// name.
struct Steps {
    Engine e;
    ScenarioSteps steps;
    NullOutput out;
    Recorder* rec;
    Steps() {
        addUiScenarioSteps(steps);
        Screen::setSize(1000, 500);
        Canvas& cv = canvas(e, "Canvas");
        rec = &cv.object().addComponent<Recorder>();
        // Anchors and pivot are all at the top right corner, so on the 1000 x 500 screen the
        // button covers 900..1000 x 400..500 and its centre is (950, 450).
        auto& b = element(e, cv.object(), "Pause", kOne, kOne, kOne, kZero, {100, 100});
        b.object().addComponent<Image>();
        auto& button = b.object().addComponent<Button>();
        button.onPointerDown.add(*rec, "down");
        button.onPointerUp.add(*rec, "up");
        button.onClick.add(*rec, "click");
    }
    /// Runs steps in the input phase of one frame, as the scenario runner does.
    void frame(std::vector<json> list) {
        frameWith(e, [&] {
            for (auto& s : list) {
                const ScenarioStepDef* def = steps.find(s["step"].get<std::string>());
                // A failed assertion returns from the lambda only: the remaining steps of this
                // frame are skipped, but the test that called frame goes on.
                ASSERT_NE(def, nullptr);
                def->validate(s);
                def->run(s, out);
            }
        });
    }
};

json step(const char* text) { return json::parse(text); }

TEST(UiSteps, ClickPressesTheElementAtItsCentre) {
    Steps s;
    s.frame({step(R"({"step": "click", "object": "Canvas/Pause"})")});
    // The release is reported before the click it completes.
    EXPECT_EQ(s.rec->take(), (std::vector<std::string>{"down", "up", "click"}));
}

// The press is held across an empty frame, and the later release still counts as a click. A second
// release finds nothing held, so it calls nothing and only warns.
TEST(UiSteps, PointerDownAndUpInLaterFrames) {
    Steps s;
    s.frame({step(R"({"step": "pointerDown", "object": "Canvas/Pause"})")});
    EXPECT_EQ(s.rec->take(), (std::vector<std::string>{"down"}));
    s.frame({});
    s.frame({step(R"({"step": "pointerUp", "object": "Canvas/Pause"})")});
    EXPECT_EQ(s.rec->take(), (std::vector<std::string>{"up", "click"}));
    RecordingLog log;
    s.frame({step(R"({"step": "pointerUp", "object": "Canvas/Pause"})")});
    EXPECT_TRUE(s.rec->calls.empty());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no pointerDown is held"));
}

TEST(UiSteps, AClickOnACoveredElementLandsOnTheCoverWithAWarning) {
    Steps s;
    // Anchors from 0 to 1 with zero extra size make the cover fill the whole canvas. It is added
    // after Pause, so it lies above it.
    auto& cover = element(s.e, *s.e.find("Canvas"), "Blood", kZero, kOne, kHalf, kZero, kZero);
    cover.object().addComponent<Image>();
    RecordingLog log;
    s.frame({step(R"({"step": "click", "object": "Canvas/Pause"})")});
    // The click goes to the point and not to the named object, so the covered button hears
    // nothing.
    EXPECT_TRUE(s.rec->calls.empty());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "the topmost element is Canvas/Blood"));
}

TEST(UiSteps, AMissingOrInactiveElementIsASetupError) {
    Steps s;
    const ScenarioStepDef* click = s.steps.find("click");
    // Calls run without validate, as the JSON is well formed and only the scene is at fault. The
    // "step" key can be left out because run does not read it.
    EXPECT_THROW(click->run(step(R"({"object": "Canvas/Nope"})"), s.out), SetupError);
    s.e.find("Canvas/Pause")->setActive(false);
    EXPECT_THROW(click->run(step(R"({"object": "Canvas/Pause"})"), s.out), SetupError);
    s.e.createObject("Plain");
    EXPECT_THROW(click->run(step(R"({"object": "Plain"})"), s.out), SetupError);  // not a UI element
}

// The first frame begins a touch and presses Escape; the second moves the same finger 30 px to the
// right and leaves the key alone.
TEST(UiSteps, TouchAndKeyStepsFeedTheDevicesOfTheirFrame) {
    Steps s;
    s.e.createObject("TouchControls").addComponent<TouchControls>();
    s.frame(
        {step(R"({"step": "touch", "touches": [{"finger": 0, "phase": "began", "position": [100, 100]}]})"),
         step(R"({"step": "key", "key": "Escape", "state": "down"})")});
    EXPECT_TRUE(Input::getKeyDown(Key::Escape));
    s.frame({step(R"({"step": "touch", "touches": [{"finger": 0, "phase": "moved", "position": [130, 100],
                                                    "delta": [30, 0], "raw": [100, 100]}]})")});
    EXPECT_EQ(Input::touchCount(), 1);
    // The delta given in the step arrives unchanged.
    EXPECT_EQ(Input::getTouch(0).deltaPosition, glm::vec2(30, 0));
    // The radius is 60 px, so a move of 30 px gives an axis value of 0.5.
    EXPECT_NEAR(Input::getAxis("Horizontal"), 30.0f / 60.0f, 1e-5f);  // radius 0.12 x 500 px
    // getKeyDown holds only for the frame of the press, while getKey stays true because no "up"
    // step was sent.
    EXPECT_FALSE(Input::getKeyDown(Key::Escape));
    EXPECT_TRUE(Input::getKey(Key::Escape));
}

// The text is one whole step, and the reason is a part of the expected message.
struct BadStep {
    const char* text;
    const char* reason;
};
void PrintTo(const BadStep& c, std::ostream* os) { *os << c.text; }

class BadSteps : public ::testing::TestWithParam<BadStep> {};

// Only validate is called, which shows that these mistakes come to light without running the step
// or looking at the scene.
TEST_P(BadSteps, AreRefusedWhenTheFileIsRead) {
    Steps s;
    json j = json::parse(GetParam().text);
    const ScenarioStepDef* def = s.steps.find(j["step"].get<std::string>());
    ASSERT_NE(def, nullptr);
    try {
        def->validate(j);
        FAIL() << GetParam().text << ": accepted";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

// "touches": {} is present, so it passes the check for a missing key and fails the one for a list.
// "Esc" shows that key names are not abbreviated, and 0.5 that finger ids must be whole.
INSTANTIATE_TEST_SUITE_P(
    Ui, BadSteps,
    ::testing::Values(
        BadStep{R"({"step": "touch"})", "missing \"touches\""},
        BadStep{R"({"step": "touch", "touches": {}})", "must be a list"},
        BadStep{R"({"step": "touch", "touches": [{"finger": 0, "phase": "down", "position": [1, 2]}]})",
                "touches[0]: unknown phase \"down\""},
        BadStep{R"({"step": "touch", "touches": [{"finger": 0.5, "phase": "moved", "position": [1, 2]}]})",
                "\"finger\" must be an integer"},
        BadStep{R"({"step": "touch", "touches": [{"finger": 0, "phase": "moved"}]})", "missing \"position\""},
        BadStep{R"({"step": "touch", "touches": [{"finger": 0, "phase": "moved", "position": [1]}]})",
                "\"position\""},
        BadStep{R"({"step": "key", "key": "Esc", "state": "down"})", "unknown key \"Esc\""},
        BadStep{R"({"step": "key", "key": "Escape", "state": "pressed"})", "\"down\" or \"up\""},
        BadStep{R"({"step": "click"})", "missing \"object\""},
        BadStep{R"({"step": "pointerDown", "object": 3})", "must be an object path"}));

}  // namespace
