#pragma once
// The player/ folder's one registration call.
#include "engine/registration.h"

/// UIMyPanel, SimulatorPanel, CNMouseLook and CNController.
void registerPlayerTypes(const rd::Registration& r);
