#pragma once
// The ads/ folder's one registration call.
#include "engine/registration.h"

/// The ads folder's component types and text assets; the "static" form of the "call" step
/// ({"do": "call", "static": "MyADManager.ShowAD", "args": [...]}), added after the core steps,
/// whose "call" it extends.
void registerAdsTypes(const rd::Registration& r);

/// The "static" form of the "call" step alone.
void addAdsScenarioSteps(rd::ScenarioSteps& steps);
