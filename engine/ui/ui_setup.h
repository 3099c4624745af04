#pragma once
// Wiring the UI kind into an engine: component types and scenario steps. Sprite
// textures in scene data load through the asset cache's Texture loader (registerRenderAssets).
#include "engine/engine.h"
#include "engine/scenario_steps.h"

namespace rd {

/// Registers the UI canvas and input component types (RectTransform, Canvas, ..., VideoPlayer).
void addUiTypes(TypeRegistry& types);

/// The steps "touch" (touches: [{finger, phase, position, delta?, raw?}], the touches present
/// in that frame), "key" (key, state "down" or "up"), and "click", "pointerDown", "pointerUp"
/// (object: the path of a UI element, pressed at its rectangle's centre through the event system,
/// as a finger would: what lies on top there gets it, with a warning that names it).
void addUiScenarioSteps(ScenarioSteps& steps);

}  // namespace rd
