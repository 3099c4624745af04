#pragma once
// Scenario support for the host: the section "host" installs the scripted host, whose calls are
// printed as {"event": "host", "method", "args"} (a file without the section gets a scripted host
// with no answers, so every host call still shows); the step "host" is the host calling into the
// game: {"do": "host", "object": "ClientIdeMessage", "method": "callMsg", "arg": "ok"} ("args" for
// a list of texts, neither for no argument). The call reaches the game in the input phase of the
// step's frame.
#include "engine/scenario_steps.h"

namespace hosts {

void addHostScenarioSteps(rd::ScenarioSteps& steps);

}  // namespace hosts
