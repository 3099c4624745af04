#pragma once
// The game on a desktop: a window, the devices, OpenGL drawing and OpenAL sound, joined to the
// engine's frame as one service (input phase: window events and devices; draw phase: the
// frame, the overlays, a requested screenshot, presenting). F11 toggles fullscreen, F3 the
// frame-time overlay, P clicks the pause (or continue) button; see SdlInput for the devices.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/desktop_settings.h"
#include "app/desktop/frame_stats.h"
#include "desktop_ui/PlayerOptions.h"
#include "engine/engine.h"
#include "engine/scenario_steps.h"

namespace rd {
class GlRenderer;
struct GlRendererOptions;
class SdlInput;
class SdlWindow;
}  // namespace rd

namespace app {

/// Whether a window may open here: a display server is named, or SDL's driver is chosen by hand.
bool desktopAvailable();

class DesktopService : public rd::EngineService {
public:
    explicit DesktopService(rd::Engine& engine);
    ~DesktopService() override;

    /// Opens the window, the renderer and the devices (sound follows after the first frame, so
    /// the window shows sooner). False with the reason in `error` when no window opens.
    bool open(const DesktopSettings& settings, std::string* error);
    bool isOpen() const { return window_ != nullptr; }

    void input() override;
    void draw() override;
    /// First in every phase: devices before scenario steps and the input listeners.
    int order() const override { return -2000; }

    /// The window was closed (or a screenshot that ends the run was written).
    bool quitRequested() const { return quit_; }
    /// Writes the next drawn frame as a PNG; with quitAfter the run ends once it is written.
    void requestScreenshot(std::filesystem::path file, bool quitAfter);
    /// Seconds from the start of the process to the first frame on screen; -1 before it.
    double firstFrameSeconds() const { return firstFrame_; }
    /// Time between presented frames, and the time the frame's own work took (both ms).
    const FrameStats& frameIntervals() const { return intervals_; }
    const FrameStats& frameWork() const { return work_; }
    /// With REDOUBT_TIME_PASSES=1 in the environment: the drawing passes' times (ms), in the
    /// order of kPassNames; otherwise empty.
    static constexpr const char* kPassNames[] = {"shadow", "opaque", "translucent", "effects", "post", "ui"};
    const std::vector<FrameStats>& passTimes() const { return passes_; }
    /// The window's settings as they are now (size and mode after the player's changes).
    const DesktopSettings& settings() const { return settings_; }
    /// Logs the start-up time and the frame-time medians.
    void logSummary() const;
    /// The player's options from the settings screen: window mode, vsync, look multiplier, keys
    /// (the devices are bound again), master volume and quality; kept in settings() for the file.
    void applyOptions(const desktop_ui::PlayerOptions& options);
    /// Stops drawing and hides the window (a scenario run goes on without it).
    void close();
    /// Closing the window then only closes it: the run's own loop decides when it ends.
    void setScenarioRun(bool on) { scenarioRun_ = on; }

private:
    rd::GlRendererOptions rendererOptions() const;
    void onAction(std::string_view action);
    void drawOverlay(int width, int height);
    void updateHiddenControls();
    void writeScreenshot(int width, int height);

    rd::Engine& engine_;
    DesktopSettings settings_;
    std::unique_ptr<rd::SdlWindow> window_;
    std::unique_ptr<rd::SdlInput> input_;
    std::unique_ptr<rd::GlRenderer> renderer_;
    bool quit_ = false;
    bool scenarioRun_ = false;
    bool overlay_ = false;
    bool audioPending_ = false;
    std::filesystem::path screenshot_;
    bool quitAfterShot_ = false;
    double firstFrame_ = -1;
    double frameBegin_ = 0, lastPresent_ = -1;
    FrameStats intervals_, work_;
    float masterVolume_ = 1;
    std::vector<FrameStats> passes_;
    bool hidingControls_ = false;
    long hiddenResolved_ = -1000;
    int hiddenScene_ = -1;
};

struct DesktopRunOptions {
    /// Stop after this many seconds of unscaled game time; 0: until the window closes.
    double seconds = 0;
    /// A PNG of the frame at `screenshotAt` seconds is written here, then the run ends.
    std::filesystem::path screenshot;
    double screenshotAt = 1;
    /// The desktop settings file; empty: defaultDesktopSettingsFile().
    std::filesystem::path settingsFile;
    std::filesystem::path dataDir;
    /// The build scene to start in (a menu-free start into a map); empty: build index 0.
    std::string map;
    /// Where the run is recorded as a scenario file; empty: not recorded.
    std::filesystem::path record;
    std::uint64_t seed = 1;
};

/// Runs the game in a window at real time: `prepare` registers the types, loads the project
/// data and installs the host, then the build's first scene loads. Returns the exit status, or
/// nullopt when no window opens (the caller then runs headless).
/// `finished` runs once the loop ends, before the engine closes.
std::optional<int> runDesktop(const DesktopRunOptions& options,
                              const std::function<void(rd::Engine&)>& prepare,
                              const std::function<void(rd::Engine&)>& finished = {});

/// Opens a window for a scenario run from its engine setup; false (with a warning logged) when
/// it cannot, and the run goes on headless.
bool openDesktopForScenario(rd::Engine& engine, const std::filesystem::path& settingsFile = {});
/// Replaces the step "screenshot" ({"file": PATH}) with one that writes the frame drawn in its
/// frame when a window is open (and warns as before when none is), and adds "frameStats", which
/// emits the start-up time and the frame-time medians so far (ms) in a window run.
void addDesktopScenarioSteps(rd::ScenarioSteps& steps);

/// Adds to `validate` the window's check of a scene's drawing settings ("render").
void addDesktopSceneChecks(rd::Engine& engine);

}  // namespace app
