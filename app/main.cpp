// The game's executable: parses the command line, creates the engine and runs the loop, in a
// window when a display is there (and --headless is not given), headless otherwise.
//   redoubt [--headless] [--data-dir DIR] [--seconds S] [--screenshot FILE [--screenshot-at S]]
//   redoubt [--headless] --scenario FILE [--data-dir DIR]
//   redoubt validate FILE...
//   redoubt --version
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "app/desktop/desktop_runtime.h"
#include "app/game_types.h"
#include "desktop_ui/LogFile.h"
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

std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;
void onSignal(int sig) {
    g_signal = sig;
    g_stop = true;
}

/// An installed game keeps its project data in PREFIX/share/redoubt/assets beside PREFIX/bin; a
/// build tree's binary finds the source tree's assets itself. An explicit REDOUBT_ASSETS wins.
void useInstalledAssets() {
    if (const char* env = std::getenv("REDOUBT_ASSETS"); env && *env) return;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    auto installed = exe.parent_path().parent_path() / "share" / "redoubt" / "assets";
    if (std::filesystem::is_directory(installed / "scenes", ec))
        ::setenv("REDOUBT_ASSETS", installed.c_str(), 0);
}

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
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("redoubt-scenario-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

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
    bool scratch = dataDir.empty();
    std::filesystem::path dir = scratch ? scratchDataDir() : std::filesystem::path(dataDir);
    // Stopped by a signal, the run still ends its stream and removes its scratch folder.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    int rc = rd::runScenario(
        *sc, steps, dir,
        [window](rd::Engine& e) {
            app::registerGame({.engine = &e});
            if (window) app::openDesktopForScenario(e);
        },
        std::cout, &error, &g_stop);
    if (scratch) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    if (rc == 2) std::cerr << error << "\n";
    if (g_signal) return 128 + g_signal;
    return rc;
}

/// The types, the project data and the desktop host simulator: what every interactive run has.
/// Returns false when a configuration given on the command line cannot be used.
bool prepareEngine(rd::Engine& engine, const std::string& hostConfig) {
    desktop_ui::attachLogFile(engine);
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
    rd::Log::error("desktop host: " + err);
    return hostConfig.empty();
}

int runHeadless(const std::string& dataDir, const std::string& hostConfig, double seconds) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    rd::Engine engine(rd::EngineConfig{.dataDir = dataDir});
    if (!prepareEngine(engine, hostConfig)) return 2;
    auto& mgr = engine.service<rd::SceneManager>();
    mgr.addAfterLoad([](rd::Scene& s) { rd::Log::info("scene " + s.name()); });
    if (!mgr.build().empty()) mgr.loadNow(0);
    const float dt = 1.0f / 60.0f;
    while (!g_stop && !mgr.quitRequested() && (seconds <= 0 || engine.clock().unscaledTime < seconds))
        engine.runFrame(dt);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Redoubt"};
    cli.set_version_flag("--version", "redoubt " REDOUBT_VERSION);
    bool headless = false;
    double seconds = 0, screenshotAt = 1;
    std::string scenario, dataDir, hostConfig, screenshot;
    cli.add_flag("--headless", headless, "Run without a window or sound device");
    cli.add_option("--scenario", scenario, "Run a scenario file (with --headless) and print its events");
    cli.add_option("--data-dir", dataDir, "The folder of the stored settings and caches");
    cli.add_option("--host-config", hostConfig, "The desktop host simulator's configuration (JSON)");
    cli.add_option("--seconds", seconds, "Stop after this many seconds (0: until closed or interrupted)");
    cli.add_option("--screenshot", screenshot,
                   "In a window: write a PNG of the frame at --screenshot-at, then exit");
    cli.add_option("--screenshot-at", screenshotAt, "Seconds of running time at which --screenshot is taken");
    std::vector<std::string> files;
    auto* val = cli.add_subcommand("validate", "Check scene and template files without running them");
    val->add_option("files", files, "Files to check")->required();
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e) == 0 ? 0 : 2;
    }
    useInstalledAssets();
    if (*val) return validate(files);
    if (!(seconds >= 0)) {
        std::cerr << "--seconds: expected a number of seconds from 0 (0: until closed)\n";
        return 2;
    }
    if (!hostConfig.empty()) {
        // Checked before any window opens, so a configuration that cannot be used ends the run.
        std::string err;
        if (!hosts::loadDesktopHostConfig(hostConfig, &err)) {
            std::cerr << "--host-config: " << err << "\n";
            return 2;
        }
    }
    if (!scenario.empty()) return runScenario(scenario, dataDir, !headless && app::desktopAvailable());
    if (!headless) {
        app::DesktopRunOptions options{.seconds = seconds,
                                       .screenshot = screenshot,
                                       .screenshotAt = screenshotAt,
                                       .settingsFile = {},
                                       .dataDir = dataDir};
        if (auto rc = app::runDesktop(options, [&](rd::Engine& e) { prepareEngine(e, hostConfig); }))
            return *rc;
        rd::Log::warning("no window can open here; running headless");
    }
    if (!screenshot.empty()) rd::Log::warning("--screenshot needs a window; none is taken headless");
    return runHeadless(dataDir, hostConfig, seconds);
}
