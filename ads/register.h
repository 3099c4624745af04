#pragma once
// The ads folder's component types, asset kinds and scenario steps.
namespace rd {
class Engine;
class ScenarioSteps;
}  // namespace rd

void registerAdsTypes(rd::Engine& engine);
/// The "static" form of the "call" step: {"do": "call", "static": "MyADManager.ShowAD",
/// "args": [...]}. Added after the core steps, whose "call" it extends.
void addAdsScenarioSteps(rd::ScenarioSteps& steps);
