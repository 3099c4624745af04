#pragma once
// The navigation mesh settings a scene file asks for.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/navmesh/nav_settings.h"

namespace rd {

/// Reads `settings()["navigation"]` of a scene: agentRadius, agentHeight, maxClimb, maxSlope, and
/// optionally cellSize and cellHeight. Keys left out keep the NavSettings defaults. Each problem is
/// appended to `problems` as a text naming the key: an unknown key is ignored, a value that is not
/// a number keeps its default, and values out of range (the text gives the range) make the whole
/// set fall back to the defaults. So a mesh is still built for a scene with a typo.
nav::NavSettings sceneNavSettings(const Scene& scene, std::vector<std::string>& problems);

}  // namespace rd
