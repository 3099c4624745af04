#pragma once
// Scenario support for the host: the section "host" installs the scripted host, whose calls are
// printed as {"event": "host", "method", "args"} (a file without the section gets a scripted host
// with no answers, so every host call still shows). With {"desktop": true} it installs the
// desktop host simulator instead, configured by the shipped assets/host/desktop.json, or with
// {"desktop": {...}} by that file with the keys given replaced; its calls print the same way.
// The step "host" is the host calling into the game:
// {"do": "host", "object": "ClientIdeMessage", "method": "callMsg", "arg": "ok"} ("args" for a
// list of texts, neither for no argument). The call reaches the game in the input phase of the
// step's frame. The step "waitDownloads" ({"timeout": seconds, default 10}) holds the run until
// every picture download has ended, so that pictures served over loopback land at a repeatable
// frame (the downloading routines see them in that frame).
#include "engine/scenario_steps.h"

namespace hosts {

void addHostScenarioSteps(rd::ScenarioSteps& steps);

}  // namespace hosts
