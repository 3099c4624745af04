#pragma once
// Everything the build puts into an engine: component types by name, scenario steps and sections.
#include "engine/engine.h"
#include "engine/scenario_steps.h"

namespace app {

/// Registers every component type scene data may name.
void registerTypes(rd::Engine& engine);
/// The scenario steps and sections of every engine kind in the build.
void addScenarioSteps(rd::ScenarioSteps& steps);

}  // namespace app
