#include "app/game_types.h"

#include "engine/data/scenario_runner.h"
#include "engine/settings.h"
#include "game_state/GameSettings.h"
#include "game_state/ObjectPooler.h"
#include "game_state/Static.h"

namespace app {

void registerTypes(rd::Engine& engine) {
    auto& t = engine.types();
    t.add<Static>();
    t.add<ObjectPooler>();
    registerGameSettings(rd::Settings::store());
}

void addScenarioSteps(rd::ScenarioSteps& steps) { rd::addCoreScenarioSteps(steps); }

}  // namespace app
