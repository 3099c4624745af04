#pragma once
// The desktop_ui folder's one registration call: hit feedback, the run recorder, the options,
// history and accessibility screens.
#include "engine/registration.h"

/// Types when the registration has an engine; the scenario step "history" (prints the run
/// history of the run's data folder: {"event": "history", "runs": [...], "problems": [...]}).
void registerDesktopUiTypes(const rd::Registration& r);
void addDesktopUiScenarioSteps(rd::ScenarioSteps& steps);
