#pragma once
// The physics queries a scenario can ask: "raycast" and "overlap".
#include "engine/scenario_steps.h"

namespace rd {

/// Registers "raycast" ({from, to} or {from, direction, distance}, optional mask: a list of
/// layer names), which emits "raycast" with hit: null or {point, normal, distance, object},
/// and "overlap" ({center, radius, optional mask}), which emits "overlap" with objects: the
/// paths of the colliders' objects. Numbers are rounded to 4 decimals.
void addPhysicsScenarioSteps(ScenarioSteps& steps);

}  // namespace rd
