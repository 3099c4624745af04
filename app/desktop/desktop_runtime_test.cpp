// The desktop runtime in a real (virtual) window: its keys and its screenshots. Skips, saying
// why, when no display server can start (see tests/support/virtual_display.h).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/desktop/desktop_runtime.h"
#include "engine/render.h"
#include "engine/scenario.h"
#include "engine/ui.h"
#include "engine/ui/ui_setup.h"
#include "engine/web.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"

using namespace app;
using namespace rd;

namespace {

// OpenAL's silent output: the runtime opens sound after its first frame.
const bool kNullSound = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// Stands in for the game's pause panel: it only counts calls, so a test can tell one click from
// none or two.
class PausePanel : public Component {
    RD_COMPONENT(PausePanel)
public:
    int pauses = 0;
    void pauseClick() { ++pauses; }
};
// The button's onClick finds its target by the string "pauseClick", so the operation must be
// registered here under exactly that name.
void PausePanel::describe(Describe<PausePanel>& d) { d.op("pauseClick", &PausePanel::pauseClick); }

// Queues a press and its release as one tap; both wait in SDL's queue until a frame's input phase
// reads them. Only the scancode is filled in, the key symbol stays zero, so the code under test
// must go by scancode.
void pushKey(SDL_Scancode code) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
}

// A failed decode is a non-fatal expectation and the texture is still returned, so callers check
// its width before they index pixels.
Texture readPng(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Texture t;
    std::string error;
    EXPECT_TRUE(decodePicture(bytes, PictureLimits{}, t, error)) << file << ": " << error;
    return t;
}

// One private folder for this run of the binary (several worktrees may run the tests at once).
const std::filesystem::path& scratchDir() {
    static const rd::test::TempDir dir;
    return dir.path;
}

// Any leftover of that name is deleted first, so a file found there later was written by the
// current test.
std::filesystem::path scratch(const char* name) {
    std::filesystem::remove(scratchDir() / name);
    return scratchDir() / name;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper.
#define SKIP_WITHOUT_DISPLAY() \
    if (!rd::test::VirtualDisplay::reason.empty()) GTEST_SKIP() << rd::test::VirtualDisplay::reason;

TEST(DesktopRuntime, PClicksThePauseButtonAndF3ShowsFrameTimes) {
    SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(kNullSound);
    Engine e{EngineConfig{.logToStderr = false}};
    auto& desk = e.service<DesktopService>();
    DesktopSettings s;
    s.windowWidth = 640;
    s.windowHeight = 360;
    s.vsync = false;
    std::string error;
    if (!desk.open(s, &error)) GTEST_SKIP() << "no window: " << error;

    auto& canvasObject = e.createObject("Canvas");
    canvasObject.addComponent<RectTransform>();
    canvasObject.addComponent<Canvas>();
    auto& pause = e.createObject("BtnPause", &canvasObject);
    pause.addComponent<RectTransform>();
    auto& panel = pause.addComponent<PausePanel>();
    pause.addComponent<Button>().onClick.add(panel, "pauseClick");

    // The key is queued before the frame runs, and the click has to arrive within that same frame.
    pushKey(SDL_SCANCODE_P);
    e.runFrame(1.0f / 60.0f);
    EXPECT_EQ(panel.pauses, 1);

    const auto plain = scratch("plain.png"), overlay = scratch("overlay.png");
    // A request captures the next drawn frame. The plain picture is therefore frame 2, F3 is
    // handled in frame 3, and the overlay picture is frame 4, when the overlay is already on.
    desk.requestScreenshot(plain, false);
    e.runFrame(1.0f / 60.0f);
    pushKey(SDL_SCANCODE_F3);
    e.runFrame(1.0f / 60.0f);
    desk.requestScreenshot(overlay, true);
    e.runFrame(1.0f / 60.0f);
    EXPECT_TRUE(desk.quitRequested()) << "a screenshot that ends the run";
    Texture a = readPng(plain), b = readPng(overlay);
    ASSERT_EQ(a.width, b.width);
    ASSERT_GE(a.width, 320);
    // The box holds 50 rows of 290 pixels, 14500 in all; more than 1000 must differ in red or
    // green.
    int differ = 0;
    for (int y = 10; y < 60; ++y)  // the overlay's box, at the top left (rows from the top)
        for (int x = 10; x < 300; ++x) {
            const size_t i =
                (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 4;
            differ += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1];
        }
    EXPECT_GT(differ, 1000) << "the frame times show";
    EXPECT_GT(desk.firstFrameSeconds(), 0);
    // One sample for each of the four runFrame calls above, so adding a frame to this test changes
    // the number.
    EXPECT_EQ(desk.frameWork().count(), 4u);
}

TEST(DesktopRuntime, TheScenarioScreenshotStepWritesTheFrameInAWindow) {
    SKIP_WITHOUT_DISPLAY();
    const auto config = scratchDir() / "config";
    // defaultDesktopSettingsFile looks at this variable first, so it must be set before the window
    // opens to keep the user's own settings out of the test.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const auto shot = scratch("step.png");
    const auto file = scratch("shot.json");
    // The stream is a temporary, closed at the end of this statement, so the scenario is fully on
    // disk before readScenario opens it.
    std::ofstream(file) << json{{"until", 0.2},
                                {"steps",
                                 json::array({{{"at", 0.1}, {"do", "screenshot"}, {"file", shot.string()}}})}}
                               .dump();
    ScenarioSteps steps;
    addCoreScenarioSteps(steps);
    // Comes after the core steps because it replaces their "screenshot" step.
    addDesktopScenarioSteps(steps);
    std::string error;
    auto sc = readScenario(file, steps, &error);
    ASSERT_TRUE(sc) << error;
    std::ostringstream out;
    bool opened = false;
    runScenario(
        *sc, steps, config.parent_path() / "data",
        [&](Engine& e) {
            registerRenderTypes(e.types());
            addUiTypes(e.types());
            opened = openDesktopForScenario(e);
        },
        out);
    if (!opened) GTEST_SKIP() << "no window opened:\n" << out.str();
    EXPECT_NE(out.str().find("\"event\":\"screenshot\""), std::string::npos) << out.str();
    Texture t = readPng(shot);
    EXPECT_GE(t.width, 320);
}

}  // namespace
