/*
 * Adds the UI types and scenario steps to whichever registries the caller supplies.
 */
#include "engine/ui.h"

#include "engine/engine.h"
#include "engine/ui/ui_setup.h"

namespace rd {

void registerUi(const Registration& r) {
    if (r.engine) addUiTypes(r.engine->types());
    if (r.steps) addUiScenarioSteps(*r.steps);
}

}  // namespace rd
