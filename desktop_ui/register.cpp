/*
 * Hooks the folder into the engine in two independent parts: the scenario step that prints the run
 * history, and the component types with the options service. Either is skipped when the
 * registration lacks its half.
 */
#include "desktop_ui/register.h"

#include "desktop_ui/HitFeedback.h"
#include "desktop_ui/HitListener.h"
#include "desktop_ui/HurtListener.h"
#include "desktop_ui/OptionsApplier.h"
#include "desktop_ui/OptionsScreen.h"
#include "desktop_ui/OptionsService.h"
#include "desktop_ui/RunHistory.h"
#include "desktop_ui/RunRecorder.h"
#include "engine/engine.h"
#include "engine/json.h"
#include "engine/scenario_steps.h"

void addDesktopUiScenarioSteps(rd::ScenarioSteps& steps) {
    rd::ScenarioStepDef history;
    // The step takes no arguments, so validation accepts whatever it is given.
    history.validate = [](const rd::json&) {};
    history.run = [](const rd::json&, rd::ScenarioOutput& out) {
        rd::Engine& engine = rd::Engine::current();
        desktop_ui::RunHistoryRead read = desktop_ui::RunHistory(engine.dataDir()).read();
        rd::json runs = rd::json::array();
        // Each record goes through its own history line format and back into JSON, so the output
        // has the stored fields. A line that fails to parse is left out.
        for (const auto& run : read.runs)
            if (auto j = rd::parseJson(desktop_ui::recordToJsonLine(run))) runs.push_back(*j);
        out.emit("history", {{"runs", runs}, {"problems", read.problems}});
    };
    steps.add("history", std::move(history));
}

void registerDesktopUiTypes(const rd::Registration& r) {
    if (r.steps) addDesktopUiScenarioSteps(*r.steps);
    if (!r.engine) return;
    auto& t = r.engine->types();
    t.add<desktop_ui::HitListener>();
    t.add<desktop_ui::HurtListener>();
    t.add<desktop_ui::HitFeedback>();
    t.add<desktop_ui::RunRecorder>();
    t.add<desktop_ui::OptionsScreen>();
    t.add<desktop_ui::OptionsApplier>();
    // Present from the start: it binds keys in runs without a window, and the screens use it.
    r.engine->service<desktop_ui::OptionsService>();
}
