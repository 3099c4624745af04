#pragma once
// The one registration call of each engine kind and game folder takes this: what the build puts
// into an engine (component types, asset kinds, settings keys) and into a scenario run (steps and
// sections). Either may be absent: a scenario file's steps are checked before any engine exists,
// and tools that only load scenes need no steps.

namespace rd {

class Engine;
class ScenarioSteps;

struct Registration {
    /// Receives component types, asset loaders and settings keys; null: skip them.
    Engine* engine = nullptr;
    /// Receives scenario steps and sections; null: skip them.
    ScenarioSteps* steps = nullptr;
};

}  // namespace rd
