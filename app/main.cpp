// The game's executable: parses the command line, creates the engine and runs the loop, in a
// window when a display is there (and --headless is not given), headless otherwise.
//   redoubt [--headless] [--data-dir DIR] [--seconds S] [--screenshot FILE [--screenshot-at S]]
//           [--map NAME] [--autopilot] [--record FILE] [--seed N]
//   redoubt [--headless] --scenario FILE [--data-dir DIR]
//   redoubt validate FILE...
//   redoubt bench [--apply] [--enemies N] [--seconds S] [--no-window]
//   redoubt soak [--hours H] [--no-memory]
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "app/desktop/desktop_runtime.h"
#include "app/desktop/game_bench.h"
#include "app/desktop/input_recorder.h"
#include "app/desktop/soak.h"
#include "app/game_types.h"
#include "autopilot/register.h"
#include "engine/android.h"
#include "engine/backends/gl/render_settings.h"
#include "engine/data/scenario_runner.h"
#include "engine/data/scene_loader.h"
#include "engine/data/scene_manager.h"
#include "engine/navigation/scene_nav_settings.h"
#include "engine/render.h"
#include "engine/scenes.h"
#include "hosts/desktop/desktop_config.h"
#include "hosts/desktop/desktop_host.h"

namespace {

// Polled by the headless loop and handed to the scenario runner, so a signal ends a run between
// steps of work and the cleanup after it still happens.
std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;
// Only stores two values, since little else is allowed in a signal handler. The number is stored
// first, so whoever sees g_stop set by a signal also finds which one it was.
void onSignal(int sig) {
    g_signal = sig;
    g_stop = true;
}

// Goes through all the files even after a bad one, so one call reports each problem file, and
// returns 2 if there was at least one. The files share a single engine, set up once with the types
// and project data they are checked against.
int validate(const std::vector<std::string>& files) {
    rd::Engine engine(rd::EngineConfig{.logToStderr = true});
    app::registerGame({.engine = &engine});
    rd::loadProjectData(engine);
    // The same checks of a scene's settings that the run makes when it builds the navigation mesh
    // and draws.
    auto& checks = engine.service<rd::SceneSettingsChecks>();
    checks.add("navigation", [](const rd::Scene& scene, std::vector<std::string>& problems) {
        rd::sceneNavSettings(scene, problems);
    });
    checks.add("render", [](const rd::Scene& scene, std::vector<std::string>& problems) {
        rd::gl::readRenderSettings(scene.settings()["render"], glm::vec3(0), &problems);
    });
    int bad = 0;
    for (auto& f : files) {
        rd::SceneFileError err;
        // A material is recognised by its direct parent folder alone: data/materials/a.json is
        // loaded as a material, while data/materials/old/a.json goes to validateFile. The two
        // report differently, the material loader by exception and validateFile by returning false
        // and filling err.
        if (std::filesystem::path(f).parent_path().filename() == "materials") {
            try {
                rd::loadMaterialFile(engine.assets(), f);
                std::cout << f << ": ok\n";
            } catch (const std::exception& e) {
                std::cerr << e.what() << "\n";
                ++bad;
            }
            continue;
        }
        if (rd::validateFile(engine, f, &err)) {
            std::cout << f << ": ok\n";
        } else {
            std::cerr << err.text() << "\n";
            ++bad;
        }
    }
    return bad ? 2 : 0;
}

/// A fresh folder for a scenario's settings when none is given, so runs repeat and the player's
/// own data is never touched.
std::filesystem::path scratchDataDir() {
    // The random number keeps simultaneous runs in separate folders. This local hides the
    // namespace rd for the rest of the function.
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("redoubt-scenario-" + std::to_string(rd()));
    // The folder is created here, but removing it is up to the caller.
    std::filesystem::create_directories(dir);
    return dir;
}

// The step list is filled before the file is read, because readScenario takes it along with the
// file. The desktop steps are added whether or not a window will open. Returns 2 when the file
// cannot be read, 128 plus the number when a signal came, and otherwise the runner's own status.
int runScenario(const std::string& file, const std::string& dataDir, bool window) {
    rd::ScenarioSteps steps;
    app::registerGame({.steps = &steps});
    app::addDesktopScenarioSteps(steps);
    std::string error;
    auto sc = rd::readScenario(file, steps, &error);
    if (!sc) {
        std::cerr << error << "\n";
        return 2;
    }
    // Remembered so that only a folder made here is removed afterwards; one given with --data-dir
    // stays.
    bool scratch = dataDir.empty();
    std::filesystem::path dir = scratch ? scratchDataDir() : std::filesystem::path(dataDir);
    // Stopped by a signal, the run still ends its stream and removes its scratch folder.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The event stream goes to standard output, so messages go to standard error to keep the two
    // apart. The callback sets up the engine the runner passes in: types first, then the window if
    // one is wanted.
    int rc = rd::runScenario(
        *sc, steps, dir,
        [window](rd::Engine& e) {
            app::registerGame({.engine = &e});
            if (window) app::openDesktopForScenario(e);
        },
        std::cout, &error, &g_stop);
    if (scratch) {
        // With an error code, a failed removal does not throw, and the run keeps its status.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    if (rc == 2) std::cerr << error << "\n";
    // The shell's convention for a process ended by a signal: SIGINT (2) gives 130 and SIGTERM
    // (15) gives 143. It takes precedence over the runner's status.
    if (g_signal) return 128 + g_signal;
    return rc;
}

/// The types, the project data and the desktop host simulator: what every interactive run has.
/// Returns false when a configuration given on the command line cannot be used.
bool prepareEngine(rd::Engine& engine, const std::string& hostConfig) {
    // The types have to be known before project data that may name them is loaded.
    app::registerGame({.engine = &engine});
    rd::loadProjectData(engine);
    std::string err;
    auto host = hosts::makeDesktopHost(
        hostConfig.empty() ? hosts::defaultDesktopHostConfigFile(engine) : std::filesystem::path(hostConfig),
        &err);
    if (host) {
        engine.service<rd::HostLink>().install(host);
        return true;
    }
    // A default configuration that fails is only logged, and the run goes on with no host
    // installed here. One named on the command line makes the result false.
    rd::Log::error("desktop host: " + err);
    return hostConfig.empty();
}

/// What the command line asks of a run beyond where it draws.
struct RunOptions {
    // Filled directly by the command line parser through main. An empty map means the first build
    // scene, an empty record means no recording, and seconds of 0 means no time limit.
    std::string dataDir, hostConfig, map, record;
    double seconds = 0;
    bool autopilot = false;
    std::uint64_t seed = 1;
};

// Returns 2 when the host configuration or the map cannot be used, 1 when the recording cannot be
// written, and 0 otherwise, also after a signal.
int runHeadless(const RunOptions& o) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    rd::Engine engine(rd::EngineConfig{.seed = o.seed, .dataDir = o.dataDir});
    if (!prepareEngine(engine, o.hostConfig)) return 2;
    if (o.autopilot) autopilot::enableAutopilot(engine);
    auto& mgr = engine.service<rd::SceneManager>();
    // Added before the first load, so the starting scene is logged too.
    mgr.addAfterLoad([](rd::Scene& s) { rd::Log::info("scene " + s.name()); });
    if (!o.map.empty()) {
        const int index = mgr.indexOf(o.map);
        if (index < 0) {
            std::cerr << "--map: no scene \"" << o.map << "\" in the build\n";
            return 2;
        }
        mgr.loadNow(index);
    } else if (!mgr.build().empty()) {
        mgr.loadNow(0);
    }
    // Stays null without --record, and the later uses test for that. Recording starts after the
    // scene is loaded and before the first frame, so it covers each frame of the loop.
    auto* recorder = o.record.empty() ? nullptr : &engine.service<app::InputRecorder>();
    if (recorder) recorder->start(o.map.empty() ? rd::json(nullptr) : rd::json(o.map));
    // As fast as the machine goes: a headless run has no display to keep pace with.
    const float dt = 1.0f / 60.0f;
    const auto begin = std::chrono::steady_clock::now();
    // The limit is in game time, not wall time: --seconds 10 is about 600 frames however fast they
    // run. The small margin avoids an extra frame when the summed clock falls a hair short of the
    // limit.
    while (!g_stop && !mgr.quitRequested() &&
           (o.seconds <= 0 || engine.clock().unscaledTime < o.seconds - 1e-9))
        engine.runFrame(dt);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    int rc = 0;
    if (recorder) {
        std::string error;
        // A failed write changes the status but does not return, so the autopilot's summary is
        // still printed.
        if (recorder->write(o.record, &error)) {
            rd::Log::info("recorded " + std::to_string(recorder->frames()) + " frames in " + o.record);
        } else {
            std::cerr << "--record: " << error << "\n";
            rc = 1;
        }
    }
    if (o.autopilot) std::cout << autopilot::autopilotSummary(engine, wall) << std::flush;
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Redoubt"};
    bool headless = false;
    double screenshotAt = 1;
    std::string scenario, screenshot;
    RunOptions run;
    // These references let the options below write straight into run, which is later passed whole
    // to runHeadless.
    std::string& dataDir = run.dataDir;
    std::string& hostConfig = run.hostConfig;
    double& seconds = run.seconds;
    cli.add_flag("--headless", headless, "Run without a window or sound device");
    cli.add_option("--scenario", scenario, "Run a scenario file (with --headless) and print its events");
    cli.add_option("--data-dir", dataDir, "The folder of the stored settings and caches");
    cli.add_option("--host-config", hostConfig, "The desktop host simulator's configuration (JSON)");
    cli.add_option("--seconds", seconds, "Stop after this many seconds (0: until closed or interrupted)");
    cli.add_option("--screenshot", screenshot,
                   "In a window: write a PNG of the frame at --screenshot-at, then exit");
    cli.add_option("--screenshot-at", screenshotAt, "Seconds of running time at which --screenshot is taken");
    cli.add_option("--map", run.map, "Start straight in this build scene (e.g. scene1), without the menus");
    cli.add_flag("--autopilot", run.autopilot,
                 "Let the autopilot play: it drives the same input as a person");
    cli.add_option("--record", run.record,
                   "Record the run (start, frame times, device input) as a scenario file");
    cli.add_option("--seed", run.seed, "The random generator's seed");
    std::vector<std::string> files;
    auto* val = cli.add_subcommand("validate", "Check scene and template files without running them");
    val->add_option("files", files, "Files to check")->required();
    // The subcommand has its own --seconds and --data-dir, which fill these options and leave
    // those of a normal run alone.
    app::BenchOptions bench;
    bool benchNoWindow = false;
    auto* benchCmd = cli.add_subcommand(
        "bench",
        "The whole game's benchmark: headless frame cost by phase, then each quality preset in a window");
    benchCmd->add_flag("--apply", bench.apply, "Store the chosen preset in the desktop configuration");
    benchCmd->add_option("--enemies", bench.enemies, "Enemies held in play (default 30)")
        ->check(CLI::Range(1, 500));
    benchCmd->add_option("--seconds", bench.headlessSeconds, "Game seconds measured headless (default 60)")
        ->check(CLI::Range(1.0, 3600.0));
    benchCmd->add_option("--window-seconds", bench.windowSeconds, "Seconds measured per preset (default 8)")
        ->check(CLI::Range(1.0, 600.0));
    benchCmd->add_flag("--no-window", benchNoWindow, "Only the headless part");
    benchCmd->add_option("--data-dir", bench.dataDir, "The folder of the stored settings and caches");
    double soakHours = 2;
    bool soakNoMemory = false;
    auto* soakCmd =
        cli.add_subcommand("soak", "Hours of game time with the autopilot, checked for errors and growth");
    soakCmd->add_option("--hours", soakHours, "Hours of game time (default 2)")
        ->check(CLI::Range(0.02, 24.0));
    soakCmd->add_flag("--no-memory", soakNoMemory, "Leave resident memory unchecked (under the sanitizers)");
    std::string soakScene = "scene1";
    soakCmd->add_option("--scene", soakScene, "A build scene or a scene file (default scene1)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError, for which exit prints the text and
        // returns 0. Any other parse failure, such as a value outside a Range, becomes 2, the
        // status used here for bad usage.
        return cli.exit(e) == 0 ? 0 : 2;
    }
    // A subcommand tests true when it was given on the command line.
    if (*val) return validate(files);
    // Written as a negation so that NaN is refused as well, since it compares false with
    // everything.
    if (!(seconds >= 0)) {
        std::cerr << "--seconds: expected a number of seconds from 0 (0: until closed)\n";
        return 2;
    }
    if (!hostConfig.empty()) {
        // Checked before any window opens, so a configuration that cannot be used ends the run.
        std::string err;
        // The loaded configuration is dropped, as prepareEngine loads it again for the engine. The
        // window and benchmark callbacks ignore prepareEngine's result, so for them this is the
        // check that ends the run with status 2.
        if (!hosts::loadDesktopHostConfig(hostConfig, &err)) {
            std::cerr << "--host-config: " << err << "\n";
            return 2;
        }
    }
    if (*soakCmd) return app::runSoak(soakHours, !soakNoMemory, soakScene);
    if (*benchCmd) {
        bench.window = !benchNoWindow;
        // The benchmark never touches the player's own game settings.
        const bool scratch = bench.dataDir.empty();
        // Set before runBench reads the options and removed after it returns, as a scenario's
        // scratch folder is.
        if (scratch) bench.dataDir = scratchDataDir();
        int rc = app::runBench(bench, [&](rd::Engine& e) { prepareEngine(e, hostConfig); });
        if (scratch) {
            std::error_code ec;
            std::filesystem::remove_all(bench.dataDir, ec);
        }
        return rc;
    }
    if (!scenario.empty()) {
        // Refused rather than ignored, so nobody believes that these options took effect on a
        // scripted run.
        if (!run.record.empty() || run.autopilot || !run.map.empty()) {
            std::cerr << "--scenario: the file says what the run does; give \"autopilot\" and \"scene\" "
                         "there (--record, --autopilot and --map are for unscripted runs)\n";
            return 2;
        }
        // Without a display the scenario runs headless, with no message about it.
        return runScenario(scenario, dataDir, !headless && app::desktopAvailable());
    }
    if (!headless) {
        app::DesktopRunOptions options{.seconds = seconds,
                                       .screenshot = screenshot,
                                       .screenshotAt = screenshotAt,
                                       .settingsFile = {},
                                       .dataDir = dataDir,
                                       .map = run.map,
                                       .record = run.record,
                                       .seed = run.seed};
        auto begin = std::chrono::steady_clock::now();
        // A result with a value is the exit status of a run that had its window. An empty one
        // means that no window could open, and control falls through to the headless run with the
        // same options. The last argument is an empty function when the autopilot is off, so no
        // summary is printed.
        if (auto rc = app::runDesktop(options,
                                      [&](rd::Engine& e) {
                                          prepareEngine(e, hostConfig);
                                          if (run.autopilot) autopilot::enableAutopilot(e);
                                      },
                                      run.autopilot ? [&](rd::Engine& e) {
                                          // Measured from before runDesktop was called, so opening
                                          // the window and loading count towards it.
                                          double wall = std::chrono::duration<double>(
                                                            std::chrono::steady_clock::now() - begin)
                                                            .count();
                                          std::cout << autopilot::autopilotSummary(e, wall) << std::flush;
                                      } : std::function<void(rd::Engine&)>{}))
            return *rc;
        rd::Log::warning("no window can open here; running headless");
    }
    // Reached both with --headless and after a window failed to open, so the warning covers the
    // two cases.
    if (!screenshot.empty()) rd::Log::warning("--screenshot needs a window; none is taken headless");
    return runHeadless(run);
}
