#include "app/game_types.h"

#include "engine/data/scenario_runner.h"

namespace app {

void registerTypes(rd::Engine& /*engine*/) {}

void addScenarioSteps(rd::ScenarioSteps& steps) { rd::addCoreScenarioSteps(steps); }

}  // namespace app
