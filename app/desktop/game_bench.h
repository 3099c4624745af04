#pragma once
// `redoubt bench`: the whole game's benchmark in one command.
//   (a) headless: scene1 with the autopilot and a number of enemies held in play; the simulated
//       frame's cost by phase (median and 95th percentile) and the fast-forward ratio;
//   (b) in a window: the drawn frame's median and 95th percentile at 1280 x 720 for each quality
//       preset; the highest preset that holds 60 fps is chosen (and stored in the desktop
//       configuration with --apply).
// One table is printed. Timings are the machine's; the pieces (the table, the choice) are tested.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/desktop_settings.h"
#include "engine/engine.h"

namespace app {

struct PhaseTiming {
    std::string name;
    double median = 0, p95 = 0;  // ms
};

struct HeadlessBenchResult {
    int enemiesWanted = 0;
    double enemiesInPlay = 0;  // the mean number of active enemies, counted once a second of game time
    long frames = 0;
    // The fast-forward run: game time against the wall time of its whole loop (a run of its own,
    // without the phase markers).
    double gameSeconds = 0, wallSeconds = 0;
    std::vector<PhaseTiming> phases;  // by phase, then "whole frame"
    double fastForward() const { return wallSeconds > 0 ? gameSeconds / wallSeconds : 0; }
};

/// The desktop runtime's quality presets (see qualityPreset), from the lowest to the highest.
const std::vector<std::string>& qualityPresetNames();
/// Settings that draw with a preset: its name, and its own shadow map size.
void useQualityPreset(DesktopSettings& settings, const std::string& name);

struct PresetTiming {
    std::string preset;
    bool measured = false;
    double median = 0, p95 = 0;  // ms per drawn frame
    std::string note;            // why it was not measured
};

/// The highest preset (the list runs from the lowest) that holds the frame rate: its median frame
/// within `medianMs` and its 95th percentile within `p95Ms` (60 fps with a little slack for the
/// slow frames); nullopt when none does.
std::optional<std::string> choosePreset(const std::vector<PresetTiming>& timings,
                                        double medianMs = 1000.0 / 60.0, double p95Ms = 20.0);

struct BenchReport {
    HeadlessBenchResult headless;
    std::vector<PresetTiming> presets;
    std::optional<std::string> chosen;
    std::string applied;  // what --apply did, or empty
};
/// The one table the command prints.
std::string formatBenchTable(const BenchReport& report);

struct BenchOptions {
    int enemies = 30;
    double headlessSeconds = 60;  // of game time
    double windowSeconds = 8;     // of real time per preset
    bool window = true;
    bool apply = false;
    std::filesystem::path settingsFile;  // empty: the default desktop configuration
    std::filesystem::path dataDir;
};

/// The benchmark's map: a scene file (scene1's JSON) whose object pool holds at least `enemies`
/// enemies, so that that many can be in play at once. The pool's enemy entries (those whose
/// template is tagged "Enemy", as `isEnemyTemplate` tells) are repeated in their own order;
/// everything else in the scene stays as it is.
rd::json benchScene(const rd::json& scene, int enemies,
                    const std::function<bool(const std::string&)>& isEnemyTemplate);

/// Runs the benchmark; `prepare` registers the types, loads the project data and the host.
int runBench(const BenchOptions& options, const std::function<void(rd::Engine&)>& prepare);

}  // namespace app
