/*
 * Runs the game in a desktop window. DesktopService owns the window, the GL renderer and the input
 * devices, and works inside the engine's frame: input() polls events and sets the screen size,
 * draw() renders, measures and swaps, and both do nothing without a window. runDesktop opens the
 * service, connects the player's options, loads a scene, steps the engine by real time until
 * something asks to quit, and then saves the settings. A scenario opens the same service through
 * openDesktopForScenario and goes on without it when the window is closed.
 */
#include "app/desktop/desktop_runtime.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/desktop/input_recorder.h"
#include "desktop_ui/OptionsScreen.h"
#include "desktop_ui/OptionsService.h"
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_system.h"
#include "engine/backends/gl/gl_renderer.h"
#include "engine/backends/gl/png_writer.h"
#include "engine/backends/gl/render_settings.h"
#include "engine/backends/gl/ui_renderer.h"
#include "engine/backends/openal/openal_audio.h"
#include "engine/backends/sdl/sdl_input.h"
#include "engine/backends/sdl/sdl_window.h"
#include "engine/data/scene_manager.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/scenes.h"
#include "engine/ui.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;
// Taken during static initialisation, before main: the start that "start-up time" counts from.
const Clock::time_point kProcessStart = Clock::now();

double secondsSinceStart() { return std::chrono::duration<double>(Clock::now() - kProcessStart).count(); }

/// The operations of the game's pause and continue buttons, in the order P tries them: the
/// pause panel's continue while it shows, else the HUD's pause.
constexpr const char* kPauseOperations[] = {"continueClick", "pauseClick"};

/// The device with the player's master volume over the game's own output volume (its sound switch).
class ScaledAudio : public rd::AudioBackend {
public:
    // Owns the inner device but only refers to the master volume, which must therefore outlive
    // this object. A changed volume takes effect at the next setListener, with no call to this
    // class.
    ScaledAudio(std::unique_ptr<rd::AudioBackend> inner, const float& master)
        : inner_(std::move(inner)), master_(master) {}
    const char* name() const override { return inner_->name(); }
    Voice start(const std::shared_ptr<const rd::AudioClip>& clip, const rd::VoiceParams& p) override {
        return inner_->start(clip, p);
    }
    void update(Voice v, const rd::VoiceParams& p) override { inner_->update(v, p); }
    void stop(Voice v) override { inner_->stop(v); }
    void setListener(const rd::ListenerParams& p) override {
        rd::ListenerParams scaled = p;
        // The volumes multiply: 0.5 from the game and a master of 0.8 give 0.4, and a game volume
        // of 0 stays silent at any master.
        scaled.volume = p.volume * master_;
        inner_->setListener(scaled);
    }

private:
    std::unique_ptr<rd::AudioBackend> inner_;
    const float& master_;
};

// Finds a button by the name of an operation bound to it, not by its place in the scene, and
// clicks the first one that is active, enabled and interactable. Returns false when there is none,
// so the caller can try another operation.
bool clickButtonCalling(rd::Engine& e, std::string_view operation) {
    for (rd::Component* c : e.allOfType(rd::classInfoOf<rd::Button>())) {
        auto* b = static_cast<rd::Button*>(c);
        if (!b->isActiveAndEnabled() || !b->interactable) continue;
        for (const auto& call : b->onClick.calls)
            if (call.op && call.op->name == operation) {
                // A recording replays the click itself: the key that made it means nothing there.
                if (auto* rec = e.findService<InputRecorder>(); rec && rec->recording())
                    rec->note({{"do", "click"}, {"object", b->object().path()}});
                // The search ends with the click, since its handlers may change the very buttons
                // and calls being walked. The recorder's note comes before it, while the button's
                // path is still the one that was clicked.
                b->click();
                return true;
            }
    }
    return false;
}

}  // namespace

bool desktopAvailable() { return rd::SdlWindow::displayNamed(); }

DesktopService::DesktopService(rd::Engine& engine) : engine_(engine) {}

DesktopService::~DesktopService() {
    // The renderer's GL objects go while the window's context is still current.
    renderer_.reset();
    input_.reset();
    window_.reset();
}

// Combines the quality preset with the player's overrides and the kind of GL driver. It asks GL
// for a description of the context, so it is called only once the window exists.
rd::GlRendererOptions DesktopService::rendererOptions() const {
    rd::GlRendererOptions ro;
    const QualityPreset q = qualityPreset(settings_.quality);
    // A negative size means "as the preset says"; 0 is a choice of its own and is kept.
    ro.shadowMapSize = settings_.shadowMapSize >= 0 ? settings_.shadowMapSize : q.shadowMapSize;
    const std::string gl = rd::GlRenderer::contextDescription();
    // The driver is recognised by these exact substrings, and a match changes something only
    // together with the medium preset.
    const bool software = gl.find("llvmpipe") != std::string::npos ||
                          gl.find("softpipe") != std::string::npos ||
                          gl.find("Software") != std::string::npos;
    // Software GL pays for every sample and anisotropic tap on the CPU: medium leaves them out.
    const bool cheap = software && settings_.quality == "medium";
    ro.msaaSamples = cheap ? 0 : q.msaaSamples;
    ro.anisotropy = cheap ? 1 : q.anisotropy;
    ro.particleDensity = q.particleDensity;
    // Used only where multisampling is not there.
    ro.postAntiAliasing = q.postAntiAliasing;
    ro.renderScale = q.renderScale;
    ro.vertexLighting = q.vertexLighting;
    ro.trilinear = q.trilinear;
    const char* timing = std::getenv("REDOUBT_TIME_PASSES");
    // Only the exact value "1" turns timing on. The null check comes first, because a std::string
    // must not be made from a null pointer.
    ro.timePasses = timing && std::string(timing) == "1";
    ro.assetsRoot = engine_.assets().root();
    return ro;
}

// Makes the window, then the renderer in its context, then the input devices. When the window or
// the renderer throws, both are released, the reason goes to error if the caller gave one, and the
// result is false.
bool DesktopService::open(const DesktopSettings& settings, std::string* error) {
    settings_ = settings;
    try {
        rd::WindowSettings ws;
        ws.width = settings.windowWidth;
        ws.height = settings.windowHeight;
        ws.fullscreen = settings.fullscreen;
        ws.vsync = settings.vsync;
        // A preset that draws the view into a target of its own needs no depth in the window
        // (the renderer copies the view through its own target when the preset changes later).
        const QualityPreset q = qualityPreset(settings.quality);
        // Any one of the three conditions drops the depth buffer: 4 samples at full scale need
        // none here, while no multisampling, no post anti-aliasing and a scale of 1 keep it.
        ws.depthBuffer = !(q.msaaSamples > 1 || q.postAntiAliasing || q.renderScale < 1);
        window_ = std::make_unique<rd::SdlWindow>(ws);
        const rd::GlRendererOptions ro = rendererOptions();
        // One series for each pass name when timing is on. Otherwise the list is empty, which
        // draw() and the frameStats step take as "not timed".
        passes_.assign(ro.timePasses ? std::size(kPassNames) : 0, FrameStats());
        renderer_ = std::make_unique<rd::GlRenderer>(ro);
    } catch (const std::exception& e) {
        // Renderer before window, as in the destructor, since its GL objects need the context.
        renderer_.reset();
        window_.reset();
        if (error) *error = e.what();
        return false;
    }
    // The first scene is laid out before the first frame: it must see the window's size (a tall
    // window picks the tall layout from its first frame).
    const glm::ivec2 px = window_->drawableSize();
    rd::Screen::setSize(px.x, px.y);
    rd::Screen::setSafeArea({0, 0, static_cast<float>(px.x), static_cast<float>(px.y)});
    input_ = std::make_unique<rd::SdlInput>(settings.bindings);
    input_->onAction = [this](std::string_view a) { onAction(a); };
    // Bindings that cannot be used are reported and do not stop the start.
    for (const auto& p : input_->problems()) rd::Log::warning("desktop keys: " + p);
    if (settings.vsync && !window_->vsync())
        rd::Log::info("desktop: the driver offers no vsync; frames run unpaced");
    rd::Log::info("desktop: " + rd::GlRenderer::contextDescription());
    // draw() makes the sound device after the first swap, so opening it does not delay the first
    // picture.
    audioPending_ = true;
    return true;
}

// Takes the player's options into the settings first and then into the live window, renderer and
// devices. Without a window only the settings change. runDesktop saves these settings at the end,
// so what is stored here is also what reaches the file.
void DesktopService::applyOptions(const desktop_ui::PlayerOptions& o) {
    settings_.lookMultiplier = o.lookSensitivity;
    settings_.fullscreen = o.fullscreen;
    settings_.vsync = o.vsync;
    // Compared before the next line overwrites the old preset; afterwards the two would be equal.
    const bool qualityChanged = settings_.quality != o.quality;
    settings_.quality = o.quality;
    masterVolume_ = o.masterVolume;
    rd::InputBindings& b = settings_.bindings;
    b.lookMultiplier = o.lookSensitivity;
    // The four movement names have key lists of their own, the next four go to onAction, and any
    // other name is a game button: "Jump" would land in buttons["Jump"]. Actions that are not in
    // the map keep their present keys.
    for (const auto& [action, keys] : o.keys) {
        if (action == "MoveForward")
            b.forward = keys;
        else if (action == "MoveBack")
            b.back = keys;
        else if (action == "MoveLeft")
            b.left = keys;
        else if (action == "MoveRight")
            b.right = keys;
        else if (action == "Pause" || action == "Fullscreen" || action == "FrameTimes" || action == "Options")
            b.actions[action] = keys;
        else
            b.buttons[action] = keys;
    }
    // The options the runtime does not use itself go back into the file with the others.
    rd::json extra = rd::json::object();
    // The options are written to a scratch object, from which only the four keys below are taken;
    // settings_ already holds the rest in its own fields.
    desktop_ui::writePlayerOptions(o, extra);
    for (const char* key : {"invertLook", "masterVolume", "fieldOfView", "accessibility"})
        settings_.kept[key] = extra[key];
    if (!window_) return;
    // The mode is switched only on a real difference, so changing another option leaves the window
    // alone.
    if (window_->fullscreen() != o.fullscreen) window_->setFullscreen(o.fullscreen);
    window_->setVsync(o.vsync);
    if (qualityChanged) {
        // A new renderer for the new preset, made while the window's context is current.
        renderer_.reset();
        const rd::GlRendererOptions ro = rendererOptions();
        passes_.assign(ro.timePasses ? std::size(kPassNames) : 0, FrameStats());
        renderer_ = std::make_unique<rd::GlRenderer>(ro);
        // The new renderer has no list of hidden controls. Clearing the flag makes
        // updateHiddenControls send one again if controls are to be hidden.
        hidingControls_ = false;
        // Far enough back that the 30-frame wait has passed even at frame 0.
        hiddenResolved_ = -1000;
    }
    // Bound again from scratch: keys held now are let go first.
    input_ = std::make_unique<rd::SdlInput>(settings_.bindings);
    // The callback went away with the old devices and has to be set again.
    input_->onAction = [this](std::string_view a) { onAction(a); };
    for (const auto& p : input_->problems()) rd::Log::warning("desktop keys: " + p);
}

// Ends the window but not the engine: afterwards input() and draw() return at once, and a second
// call does nothing. The look is stopped while the devices still exist, and the renderer goes
// before the window whose context it needs.
void DesktopService::close() {
    if (!window_) return;
    input_->stopLooking();
    SDL_HideWindow(window_->handle());
    renderer_.reset();
    input_.reset();
    window_.reset();
}

void DesktopService::onAction(std::string_view action) {
    if (action == "Fullscreen") {
        window_->setFullscreen(!window_->fullscreen());
        // Read back from the window and not assumed, so a switch that did not happen is not saved
        // as if it had.
        settings_.fullscreen = window_->fullscreen();
    } else if (action == "Options") {
        // The options screen of the scene (the map's, the menu's) opens and closes on its key.
        for (rd::Component* c : engine_.allOfType(rd::classInfoOf<desktop_ui::OptionsScreen>())) {
            auto* screen = static_cast<desktop_ui::OptionsScreen*>(c);
            // Inactive screens are passed over, and the first active one takes the key alone.
            if (!screen->isActiveAndEnabled()) continue;
            if (screen->page.empty())
                screen->open("settings");
            else
                screen->close();
            break;
        }
    } else if (action == "FrameTimes") {
        overlay_ = !overlay_;
    } else if (action == "Pause") {
        // Stops at the first operation that finds a button, so one press cannot both continue and
        // pause. With the pause panel closed, "continueClick" finds no active button and
        // "pauseClick" gets its turn.
        for (const char* op : kPauseOperations)
            if (clickButtonCalling(engine_, op)) break;
    }
}

namespace {
// The gamepad moves and presses the menus' button focus as the keyboard does: the d-pad as the
// arrow keys, A as Return (it still jumps in play, where the focus stands aside).
void padFocusKeys(const SDL_Event& e) {
    if (e.type != SDL_CONTROLLERBUTTONDOWN && e.type != SDL_CONTROLLERBUTTONUP) return;
    // Press and release are both passed on, so a key set down here comes up again with its button.
    const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
    switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            rd::InputDevices::keyEvent(rd::Key::UpArrow, down);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            rd::InputDevices::keyEvent(rd::Key::DownArrow, down);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            rd::InputDevices::keyEvent(rd::Key::LeftArrow, down);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            rd::InputDevices::keyEvent(rd::Key::RightArrow, down);
            break;
        case SDL_CONTROLLER_BUTTON_A:
            rd::InputDevices::keyEvent(rd::Key::Return, down);
            break;
        default:
            break;
    }
}
}  // namespace

// Starts the frame: handles the waiting events, passes the window's present size to the engine and
// closes the devices' batch. The time taken at the top is where draw() starts counting the frame's
// work.
void DesktopService::input() {
    if (!window_) return;
    frameBegin_ = secondsSinceStart();
    // Set before polling, because events carry window positions that need the sizes; set again
    // after the loop, since an event may have resized the window.
    input_->setWindow(window_->windowSize(), window_->drawableSize());
    SDL_Event e;
    while (window_ && SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                                   e.window.windowID == window_->id())) {
            // Only noted here, and the event is not passed to the devices. The rest of the queue
            // is still handled.
            quit_ = true;
            continue;
        }
        padFocusKeys(e);
        input_->handle(e);
    }
    // In a scenario, closing the window removes only the window. The return is needed because
    // window_ and input_ are gone by then. In a normal run the flag ends the loop in runDesktop.
    if (quit_ && scenarioRun_) {
        close();
        return;
    }
    const glm::ivec2 px = window_->drawableSize();
    rd::Screen::setSize(px.x, px.y);
    rd::Screen::setSafeArea({0, 0, static_cast<float>(px.x), static_cast<float>(px.y)});
    // A value of 0 or less counts as unknown and leaves the earlier one in place.
    if (float dpi = window_->dpi(); dpi > 0) rd::Screen::setDpi(dpi);
    input_->setWindow(window_->windowSize(), px);
    input_->endEvents(engine_.clock().unscaledDeltaTime);
    // Full screen does not overwrite the remembered size: a 1280x720 window switched to a
    // 1920x1080 screen is still saved as 1280x720. The size is in window units, not in pixels.
    if (!window_->fullscreen()) {
        const glm::ivec2 pt = window_->windowSize();
        settings_.windowWidth = pt.x;
        settings_.windowHeight = pt.y;
    }
}

// Hides the touch controls while the keyboard is in use, unless the settings keep them. The paths
// are looked up again when the state or the scene changes and every 30 frames while hiding, so
// controls that appear later are found as well.
void DesktopService::updateHiddenControls() {
    const bool hide = !settings_.showTouchControlsWithKeyboard && input_->keyboardInUse();
    rd::Scene* active = engine_.activeScene();
    const int scene = active ? active->handle() : 0;
    const long frame = engine_.clock().frameCount;
    // Looked up at frame 100, the list stands until frame 130 in the same scene. While nothing is
    // hidden there is nothing to refresh, so that state returns at once.
    if (hide == hidingControls_ && (!hide || (scene == hiddenScene_ && frame - hiddenResolved_ < 30))) return;
    hidingControls_ = hide;
    hiddenScene_ = scene;
    hiddenResolved_ = frame;
    std::vector<rd::Ref<rd::SceneObject>> objects;
    if (hide)
        for (const auto& path : settings_.touchControls)
            if (rd::SceneObject* o = engine_.findByPath(path)) objects.emplace_back(o);
    // An empty list, sent when hiding ends, brings the controls back. Paths that were not found
    // are simply left out until the next lookup.
    renderer_->setHiddenUi(std::move(objects));
}

void DesktopService::drawOverlay(int width, int height) {
    // Sizes grow with the window's pixel scale but never fall below their values at 1.
    const float s = std::max(1.0f, window_->pixelScale().y);
    const int px = static_cast<int>(std::lround(15 * s));
    const rd::gl::DrawStats& d = renderer_->stats();
    // An interval of 0 would divide by zero below, so the rate then reads 0; a median of 20 ms
    // reads as 50 fps.
    const double interval = intervals_.recentPercentile(0.5);
    const std::string lines[] = {
        fmt::format("frame {:.1f} ms  median {:.1f}  95% {:.1f}  ({:.0f} fps)", intervals_.last(), interval,
                    intervals_.recentPercentile(0.95), interval > 0 ? 1000.0 / interval : 0.0),
        fmt::format("work {:.1f} ms  median {:.1f}", work_.last(), work_.recentPercentile(0.5)),
        fmt::format("draws {}  triangles {}  meshes {} ({} culled)", d.drawCalls, d.triangles, d.meshes,
                    d.culled),
        fmt::format("lights {}  particles {}  trails {}  glyphs {}", d.lights, d.particles, d.trails,
                    d.glyphs),
    };
    // At scale 1 the text is 15 pixels high, a line takes 20 (20.25 rounded) and the box is 4 * 20
    // + 2 * 6 = 92 high.
    const float lineH = std::round(static_cast<float>(px) * 1.35f), pad = std::round(6 * s);
    const float boxH = lineH * 4 + pad * 2, boxW = std::round(460 * s);
    // Here y grows upwards. At a height of 720 the box spans 620 to 712, and the four lines start
    // at 686, 666, 646 and 626, which leaves the padding of 6 below the last one.
    const float top = static_cast<float>(height) - std::round(8 * s);
    auto& ui = renderer_->ui();
    ui.begin(width, height);
    ui.fill({std::round(8 * s), top - boxH, boxW, boxH}, {0, 0, 0, 0.6f});
    for (int i = 0; i < 4; ++i)
        ui.text(lines[i], px,
                {std::round(8 * s) + pad, top - pad - lineH * static_cast<float>(i + 1), boxW, lineH},
                rd::TextAnchor::MiddleLeft, {0.85f, 1.0f, 0.85f, 1.0f});
    ui.end();
}

void DesktopService::writeScreenshot(int width, int height) {
    std::string error;
    auto pixels = rd::GlRenderer::readPixels(width, height);
    if (rd::gl::writePng(screenshot_, width, height, pixels, &error)) {
        rd::Log::info(fmt::format("screenshot: {} ({}x{})", screenshot_.string(), width, height));
    } else {
        rd::Log::error("screenshot: " + error);
    }
    // Cleared after a failure too, so a request is tried once and is not repeated on each frame.
    // The quit that may go with it also follows either way.
    screenshot_.clear();
    if (quitAfterShot_) quit_ = true;
}

// Finishes the frame begun in input(). The hidden controls are settled before rendering, the
// overlay lies over the finished picture, and the times are taken after the swap.
void DesktopService::draw() {
    if (!window_) return;
    const glm::ivec2 px = window_->drawableSize();
    updateHiddenControls();
    renderer_->render(engine_, px.x, px.y);
    if (!passes_.empty()) {
        const rd::gl::DrawStats& d = renderer_->stats();
        // Stored by position and named by kPassNames, so a new pass needs its place in both, in
        // the same order.
        const double times[] = {d.shadowMs, d.opaqueMs, d.translucentMs, d.effectsMs, d.postMs, d.uiMs};
        for (size_t i = 0; i < passes_.size(); ++i) passes_[i].add(times[i]);
    }
    if (overlay_) drawOverlay(px.x, px.y);
    // After the overlay, so a shown overlay is in the picture, and before the swap, after which
    // the back buffer's contents are no longer defined.
    if (!screenshot_.empty()) writeScreenshot(px.x, px.y);
    window_->swap();
    const double now = secondsSinceStart();
    // Counts from the start of input() to the end of the swap, so it includes the engine's work in
    // between and any time the swap waits for the display.
    work_.add((now - frameBegin_) * 1000.0);
    // The first frame has no earlier one to measure from and adds no interval.
    if (lastPresent_ >= 0) intervals_.add((now - lastPresent_) * 1000.0);
    lastPresent_ = now;
    if (firstFrame_ < 0) firstFrame_ = now;
    if (audioPending_) {
        audioPending_ = false;
        engine_.service<rd::AudioSystem>().setBackend(
            std::make_unique<ScaledAudio>(rd::makeOpenAlAudioBackend(), masterVolume_));
    }
}

// Only stores the request; the next draw() writes the file. A second request before then replaces
// the first, its quit flag included.
void DesktopService::requestScreenshot(std::filesystem::path file, bool quitAfter) {
    screenshot_ = std::move(file);
    quitAfterShot_ = quitAfter;
}

// Meant for after the first frame: intervals lie between frames, so 99 of them mean 100 frames,
// hence the + 1.
void DesktopService::logSummary() const {
    rd::Log::info(
        fmt::format("desktop: first frame on screen {:.3f} s after start; {} frames, frame interval median "
                    "{:.2f} ms (95% {:.2f}), frame work median {:.2f} ms",
                    firstFrame_, intervals_.count() + 1, intervals_.percentile(0.5),
                    intervals_.percentile(0.95), work_.percentile(0.5)));
}

// Returns no value when there is no display or the window cannot be opened, which lets the caller
// do something else; 2 when the named map is not in the build; and 0 after a finished run.
std::optional<int> runDesktop(const DesktopRunOptions& options,
                              const std::function<void(rd::Engine&)>& prepare,
                              const std::function<void(rd::Engine&)>& finished) {
    if (!desktopAvailable()) return std::nullopt;
    const std::filesystem::path file =
        options.settingsFile.empty() ? defaultDesktopSettingsFile() : options.settingsFile;
    LoadedDesktopSettings loaded = loadDesktopSettings(file);

    rd::Engine engine(rd::EngineConfig{.seed = options.seed, .dataDir = options.dataDir});
    for (const auto& p : loaded.problems) rd::Log::warning("desktop settings: " + p);
    auto& desk = engine.service<DesktopService>();
    std::string error;
    if (!desk.open(loaded.settings, &error)) {
        rd::Log::warning("desktop: " + error);
        return std::nullopt;
    }
    // Runs with the window open and before the options and the first scene are loaded.
    if (prepare) prepare(engine);
    auto& playerOptions = engine.service<desktop_ui::OptionsService>();
    // The options share the file of the desktop settings, which is why applyOptions keeps even
    // those it does not use.
    playerOptions.setFile(file);
    playerOptions.setDevicesBindKeys(true);
    playerOptions.load();
    playerOptions.addApplier([&desk](const desktop_ui::PlayerOptions& o) { desk.applyOptions(o); });
    auto& mgr = engine.service<rd::SceneManager>();
    mgr.addAfterLoad([](rd::Scene& s) { rd::Log::info("scene " + s.name()); });
    if (!options.map.empty()) {
        const int index = mgr.indexOf(options.map);
        if (index < 0) {
            rd::Log::error("no scene \"" + options.map + "\" in the build");
            return 2;
        }
        // A named map wins over the build's first scene. With no name and an empty build the loop
        // runs without a scene.
        mgr.loadNow(index);
    } else if (!mgr.build().empty()) {
        mgr.loadNow(0);
    }
    auto* recorder = options.record.empty() ? nullptr : &engine.service<InputRecorder>();
    if (recorder) {
        std::vector<std::string> names;
        for (const auto& [button, keys] : loaded.settings.bindings.buttons) names.push_back(button);
        // Starts after the scene is loaded, so loading is not part of the recording. Null stands
        // for a run in which no map was named.
        recorder->start(options.map.empty() ? rd::json(nullptr) : rd::json(options.map), names);
    }

    bool shot = !options.screenshot.empty();
    auto last = Clock::now();
    // The first frame has no measured duration yet and is taken as a sixtieth of a second.
    float dt = 1.0f / 60.0f;
    // A limit of 0 or less means no limit, and the limit counts the engine's unscaled time, not
    // the wall clock.
    while (!desk.quitRequested() && !mgr.quitRequested() &&
           (options.seconds <= 0 || engine.clock().unscaledTime < options.seconds)) {
        // Asks one step ahead, so that the frame reaching the time is the one captured: at 1.99 s
        // with a step of 0.017 s, a shot due at 2 s is requested now. The small margin absorbs
        // rounding.
        if (shot && engine.clock().unscaledTime + dt >= options.screenshotAt - 1e-6) {
            desk.requestScreenshot(options.screenshot, true);
            shot = false;
        }
        engine.runFrame(dt);
        const auto now = Clock::now();
        // Real time, bounded: a stall (a dragged window, a breakpoint) is not one huge step.
        dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0005f, 0.1f);
        last = now;
    }
    desk.logSummary();
    // Called before shutdown, so the caller can still look at the engine's final state.
    if (finished) finished(engine);
    if (recorder) {
        if (recorder->write(options.record, &error))
            rd::Log::info(
                fmt::format("recorded {} frames in {}", recorder->frames(), options.record.string()));
        else
            rd::Log::error("--record: " + error);
    }
    // A file marked as not writable is left untouched. Otherwise it receives the current settings,
    // with the last window size and the options changed during play.
    if (loaded.writable) {
        if (!saveDesktopSettings(file, desk.settings(), &error))
            rd::Log::warning("desktop settings: " + error);
    }
    engine.shutdown();
    return 0;
}

// Returns whether a window opened. On false the scenario can go on without one, as the steps below
// check for it themselves. The settings are only read here, not saved.
bool openDesktopForScenario(rd::Engine& engine, const std::filesystem::path& settingsFile) {
    if (!desktopAvailable()) return false;
    LoadedDesktopSettings loaded =
        loadDesktopSettings(settingsFile.empty() ? defaultDesktopSettingsFile() : settingsFile);
    for (const auto& p : loaded.problems) rd::Log::warning("desktop settings: " + p);
    std::string error;
    auto& desk = engine.service<DesktopService>();
    if (!desk.open(loaded.settings, &error)) {
        rd::Log::warning("desktop: " + error + "; the scenario runs without a window");
        return false;
    }
    // Makes input() close just the window when the user closes it, so the scenario runs on to its
    // end.
    desk.setScenarioRun(true);
    // The window's devices bind the keys, from the player's file as they were read.
    engine.service<desktop_ui::OptionsService>().setDevicesBindKeys(true);
    return true;
}

void addDesktopSceneChecks(rd::Engine& engine) {
    engine.service<rd::SceneSettingsChecks>().add(
        "render", [](const rd::Scene& scene, std::vector<std::string>& problems) {
            // Read only for the problems it finds; the settings themselves are dropped.
            rd::gl::readRenderSettings(scene.settings()["render"], glm::vec3(0), &problems);
        });
}

void addDesktopScenarioSteps(rd::ScenarioSteps& steps) {
    addRecordScenarioSteps(steps);
    // Looked up before the new step is added under the same name, so that the earlier one can
    // serve runs without a window.
    const rd::ScenarioStepDef* headless = steps.find("screenshot");
    rd::ScenarioStepDef def;
    def.validate = [](const rd::json& s) {
        if (!s.contains("file") || !s["file"].is_string() || s["file"].get<std::string>().empty())
            throw rd::DataError("\"file\": expected a file name");
    };
    // The function is copied and the pointer not kept, so the fallback does not depend on the old
    // entry. Without an earlier step it is null, and a run without a window then does nothing.
    auto fallback = headless ? headless->run : nullptr;
    def.run = [fallback](const rd::json& s, rd::ScenarioOutput& out) {
        auto* desk = rd::Engine::current().findService<DesktopService>();
        // Checked at each run and not at registration, since the window can be closed in the
        // middle of a scenario.
        if (!desk || !desk->isOpen()) {
            if (fallback) fallback(s, out);
            return;
        }
        // False keeps the scenario running after the shot. The event below marks the request; the
        // file itself is written by the next draw().
        desk->requestScreenshot(s["file"].get<std::string>(), false);
        out.emit("screenshot", {{"file", s["file"]}});
    };
    steps.add("screenshot", std::move(def));

    rd::ScenarioStepDef stats;
    stats.validate = [](const rd::json&) {};
    stats.run = [](const rd::json&, rd::ScenarioOutput& out) {
        auto* desk = rd::Engine::current().findService<DesktopService>();
        if (!desk || !desk->isOpen()) {
            // There is nothing to measure without a window, so the step warns and emits no event,
            // and the scenario goes on.
            rd::Log::warning("frameStats: no window in this run");
            return;
        }
        // The percentiles cover all recorded frames except the last, which covers recent ones, so
        // a slow start can weigh on workMedian and be gone from recentWorkMedian.
        out.emit("frameStats", {{"firstFrame", desk->firstFrameSeconds()},
                                {"frames", desk->frameWork().count()},
                                {"intervalMedian", desk->frameIntervals().percentile(0.5)},
                                {"interval95", desk->frameIntervals().percentile(0.95)},
                                {"workMedian", desk->frameWork().percentile(0.5)},
                                {"work95", desk->frameWork().percentile(0.95)},
                                {"recentWorkMedian", desk->frameWork().recentPercentile(0.5)}});
        // Filled only when the renderer was made with pass timing on; otherwise no passTimes event
        // is sent.
        if (!desk->passTimes().empty()) {
            rd::json passes = rd::json::object();
            for (size_t i = 0; i < desk->passTimes().size(); ++i)
                passes[DesktopService::kPassNames[i]] = desk->passTimes()[i].recentPercentile(0.5);
            out.emit("passTimes", {{"recentMedians", passes}});
        }
    };
    steps.add("frameStats", std::move(stats));
}

}  // namespace app
