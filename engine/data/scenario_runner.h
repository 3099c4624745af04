#pragma once
// Scripted headless runs: `redoubt --headless --scenario FILE [--data-dir DIR]`.
// The file gives the first scene, the seed, the frame time, stored settings, sections answered
// by engine kinds (host, screen, ...), `until` and timed steps; the run prints one JSON object
// per line on standard output: {"frame", "time", "gameTime", "event", ...}.
#include <atomic>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scenario_steps.h"

namespace rd {

/// Bounds of a scenario file, so every run ends: the frame time, the run's length and the time scale.
inline constexpr double kMinScenarioDt = 0.0001;
inline constexpr double kMaxScenarioUntil = 86400;
inline constexpr double kMaxTimeScale = 100;
inline constexpr double kMaxScenarioFrames = 10'000'000;

struct ScenarioStep {
    std::string action;  // the "do"
    json args;
    long frame = -1;   // run in this frame, or
    double at = 0;     // at this unscaled time
    size_t index = 0;  // position in the file
};

struct Scenario {
    std::filesystem::path file;
    json scene;  // a build scene's name, a scene file's path, or null for build index 0
    std::uint64_t seed = 1;
    double dt = 1.0 / 60.0;
    /// Per-frame time steps from frame 1 (a recorded run); frames past the list take `dt`.
    std::vector<float> frameTimes;
    double until = 60;
    json settings = json::object();
    json raw;  // the whole file, for the sections
    std::vector<ScenarioStep> steps;

    /// The time step of a frame (from 1).
    float frameTime(long frame) const {
        return frame >= 1 && static_cast<size_t>(frame) <= frameTimes.size() ? frameTimes[frame - 1]
                                                                             : static_cast<float>(dt);
    }
};

/// Adds the steps every run has: press, release, axis, message, call, set, dump, timescale,
/// screenshot, quit.
void addCoreScenarioSteps(ScenarioSteps& steps);

/// Reads and checks a scenario file; nullopt with "FILE: /json/path: reason" in error.
std::optional<Scenario> readScenario(const std::filesystem::path& file, const ScenarioSteps& steps,
                                     std::string* error);

/// Runs a scenario in a new engine and writes its events to out. `setupEngine` registers the
/// component types (and anything else an app adds) before the first scene loads.
/// Returns the exit status: 0, or 2 (the reason in `error`) when the first scene is not there.
/// The run ends early, printing its `end` line, once `stop` turns true (a signal).
int runScenario(const Scenario& scenario, const ScenarioSteps& steps, const std::filesystem::path& dataDir,
                const std::function<void(Engine&)>& setupEngine, std::ostream& out,
                std::string* error = nullptr, const std::atomic<bool>* stop = nullptr);

/// A JSON integer as 32 bits and a JSON number as a finite float; DataError when out of range.
std::int32_t int32FromJson(const json& j);
float floatFromJson(const json& j);

/// A boxed value from a step's JSON: {"int": n} / {"float": x} / {"bool": b} / {"text": s},
/// a plain scalar, a list of texts, or null for none.
Value valueFromJson(const json& j);

}  // namespace rd
