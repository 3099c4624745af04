/*
 * Adds the host's scenario steps when the registration carries a step table.
 */
#include "hosts/scripted/register.h"

#include "engine/scenario_steps.h"
#include "hosts/scripted/host_scenario_steps.h"

namespace hosts {

void registerScriptedHost(const rd::Registration& r) {
    if (r.steps) addHostScenarioSteps(*r.steps);
}

}  // namespace hosts
