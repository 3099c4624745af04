// The mouse looks around through the game's own drag step: scene1 with its HUD, the desktop's
// devices fed with SDL events made by hand (no window needed).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "app/game_types.h"
#include "engine/backends/sdl/sdl_input.h"
#include "engine/data/scene_manager.h"
#include "engine/log.h"
#include "engine/scenes.h"

using namespace rd;

namespace {

// Feeds hand-made SDL events to the devices from inside the engine's frame. What the test queues
// in pending before runFrame is handled in that frame and then dropped. The devices pointer must
// be set before the first frame, as input() uses it unchecked.
struct Devices : EngineService {
    explicit Devices(Engine&) {}
    int order() const override { return -2000; }
    SdlInput* devices = nullptr;
    std::vector<SDL_Event> pending;
    void input() override {
        for (auto& e : pending) devices->handle(e);
        pending.clear();
        // Runs on frames without events too, so the devices see each frame end.
        devices->endEvents(1.0f / 60.0f);
    }
};

TEST(DesktopLook, TheMouseTurnsTheViewThroughTheGamesDragStep) {
    Engine e{EngineConfig{.logToStderr = false}};
    app::registerGame({.engine = &e});
    loadProjectData(e);
    auto& mgr = e.service<SceneManager>();
    const int scene = mgr.indexOf("scene1");
    // Without the scene's data there is nothing to look around in, so the test is skipped and not
    // failed.
    if (scene < 0) GTEST_SKIP() << "no scene1 in this build";
    RecordingLog loading;
    ASSERT_TRUE(mgr.loadNow(scene)) << (loading.lines().empty() ? "" : loading.lines().front().text);
    Screen::setSize(1280, 720);
    SdlInput input;
    input.setWindow({1280, 720}, {1280, 720});
    auto& devices = e.service<Devices>();
    devices.devices = &input;
    for (int i = 0; i < 5; ++i) e.runFrame(1.0f / 60.0f);
    auto* camera = e.findWithTag("MainCamera");
    ASSERT_TRUE(camera);
    const glm::vec3 before = camera->transform().forward();

    auto look = findLookPoint(1280, 720);
    ASSERT_TRUE(look) << "the HUD's look panel is under some point of the screen";
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = static_cast<int>(look->x);
    // The look point counts y from the bottom and SDL from the top: y 200 becomes 520. Window and
    // drawable have the same size here, so no scaling is needed.
    click.button.y = 720 - static_cast<int>(look->y);
    devices.pending.push_back(click);
    e.runFrame(1.0f / 60.0f);
    // The drag below means something only if this click started the look.
    ASSERT_TRUE(input.looking());

    RecordingLog log;
    float most = 0;
    for (int i = 0; i < 30; ++i) {
        SDL_Event move{};
        // The event is zeroed and only xrel is set, so the drag is purely horizontal: 30 frames of
        // 12, 360 in all.
        move.type = SDL_MOUSEMOTION;
        move.motion.xrel = 12;
        devices.pending.push_back(move);
        e.runFrame(1.0f / 60.0f);
        // The peak is kept, so the check does not depend on the axis value of one particular
        // frame.
        most = std::max(most, Input::getAxis("Mouse X"));
    }
    EXPECT_GT(most, 0.05f) << "the drag step turned the movement into the look axis";
    EXPECT_FALSE(log.contains(LogLevel::Info, "校验未通过"))
        << "the look finger never lands on an excluded button";
    const glm::vec3 after = camera->transform().forward();
    EXPECT_GT(glm::length(after - before), 0.05f) << "the view turned";

    SDL_Event esc{};
    esc.type = SDL_KEYDOWN;
    esc.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    devices.pending.push_back(esc);
    // The first frame delivers Escape; the axis is read after one more.
    e.runFrame(1.0f / 60.0f);
    e.runFrame(1.0f / 60.0f);
    EXPECT_FALSE(input.looking());
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 0) << "letting go stops the look";
}

}  // namespace
