#pragma once
// The soak (`redoubt soak`): hours of game time in scene1 with the autopilot playing, the player
// kept alive by a scenario `set`, the enemies' waves rising with the level. It fails on any error
// line, on live objects growing past what the first ten minutes held, on pooled objects past the
// pool sizes, and (with `memory`) on resident memory at the end more than 10% above that at ten
// minutes; under AddressSanitizer the memory figure means nothing, its quarantine keeps freed
// memory on purpose. Prints one line; returns the exit status.
#include <string>

namespace app {

/// `scene`: a build scene or a scene file (scene1 by default).
int runSoak(double hours, bool memory, const std::string& scene = "scene1");

}  // namespace app
