#pragma once
// Everything the build puts into an engine and into a scenario run: each engine kind's and each
// game folder's one registration call, in turn.
#include "engine/registration.h"

namespace app {

/// Registers every component type, asset kind and settings key scene data may need (when
/// `r.engine` is set) and every scenario step and section (when `r.steps` is set).
void registerGame(const rd::Registration& r);

}  // namespace app
