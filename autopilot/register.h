#pragma once
// The autopilot: a player made of code that drives the same virtual input as a person.
//   redoubt [--headless] --autopilot [--map scene1]; in a scenario file, "autopilot": true.
#include <string>

#include "engine/engine.h"
#include "engine/registration.h"

/// The Autopilot component type, and the scenario key "autopilot" (true: the autopilot plays
/// every scene with a player).
void registerAutopilotTypes(const rd::Registration& r);

namespace autopilot {

/// From now on every scene with an object tagged "Player" gets an "Autopilot" object that plays.
void enableAutopilot(rd::Engine& engine);
/// A few lines on the autopilot's run: score, kills by kind, level, shots and hits, frames and
/// milliseconds per frame over `wallSeconds`.
std::string autopilotSummary(rd::Engine& engine, double wallSeconds);

}  // namespace autopilot
