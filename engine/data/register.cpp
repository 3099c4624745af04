/*
 * Adds the core scenario steps when the registration carries a step table, else does nothing.
 */
#include "engine/scenes.h"

#include "engine/scenario.h"

namespace rd {

void registerScenes(const Registration& r) {
    if (r.steps) addCoreScenarioSteps(*r.steps);
}

}  // namespace rd
