#include "engine/navigation.h"

#include "engine/engine.h"

namespace rd {

void registerNavigation(const Registration& r) {
    if (r.engine) registerNavigationTypes(r.engine->types());
    if (r.steps) addNavigationScenarioSteps(*r.steps);
}

}  // namespace rd
