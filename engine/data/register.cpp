#include "engine/scenes.h"

#include "engine/data/scenario_runner.h"

namespace rd {

void registerScenes(const Registration& r) {
    if (r.steps) addCoreScenarioSteps(*r.steps);
}

}  // namespace rd
