/*
 * Runs the options applier in a real engine on a small scene and checks what the accessibility
 * switches do to the values of lights, images, renderers and the crosshair. The fixture's
 * constructor builds the objects and plays one frame; its change() helper sends edited options
 * through the service and plays another, after which the tests read the components directly.
 * Components created after a switch was set are left to the applier's sweeps, so the tests about
 * them play many frames before checking.
 */
#include "desktop_ui/OptionsApplier.h"

#include <gtest/gtest.h>

#include <random>

#include "app/game_types.h"
#include "desktop_ui/OptionsService.h"
#include "engine/engine.h"
#include "engine/render.h"

namespace desktop_ui {
namespace {

namespace fs = std::filesystem;

// A small map: an enemy, a muzzle flash, the camera, the in-game canvas with its blood overlay,
// and the options applier with its crosshair.
struct Map : ::testing::Test {
    fs::path dir;
    std::unique_ptr<rd::Engine> engine;
    rd::MeshRenderer* enemy = nullptr;
    rd::Light* muzzle = nullptr;
    rd::Camera* camera = nullptr;
    rd::Image* blood = nullptr;
    rd::Image* crossLine = nullptr;
    rd::SceneObject* dot = nullptr;
    rd::SceneObject* crosshair = nullptr;

    Map() {
        std::random_device rd;
        // The random suffix keeps runs apart: the service stores its config.json in this
        // directory, and options left by another run would change the starting values.
        dir = fs::temp_directory_path() / ("redoubt-applier-" + std::to_string(rd()));
        engine = std::make_unique<rd::Engine>(rd::EngineConfig{.dataDir = dir, .logToStderr = false});
        app::registerGame({.engine = engine.get()});
        rd::Scene& scene = engine->createScene("map");
        (void)scene;
        auto& e = engine->createObject("Zombie");
        e.setTag("Enemy");
        auto& body = engine->createObject("Body", &e);
        enemy = &body.addComponent<rd::MeshRenderer>();
        enemy->color = {0.6f, 0.7f, 0.5f, 1};
        auto& cam = engine->createObject("Main Camera");
        cam.setTag("MainCamera");
        camera = &cam.addComponent<rd::Camera>();
        auto& m = engine->createObject("Muzzle", &cam);
        muzzle = &m.addComponent<rd::Light>();
        muzzle->intensity = 2;
        auto& canvas = engine->createObject("Canvas");
        auto& damage = engine->createObject("Damage", &canvas);
        blood = &damage.addComponent<rd::Image>();
        blood->color = {0.8f, 0, 0, 0.35f};
        auto& aids = engine->createObject("PlayerAids", &canvas);
        crosshair = &engine->createObject("Crosshair", &canvas);
        crossLine = &engine->createObject("Up", crosshair).addComponent<rd::Image>();
        // The crosshair must exist by now. It is not a child of PlayerAids, so the applier finds
        // it by name among the parent's children, and the next line already looks up the dot
        // before any frame has run.
        aids.addComponent<OptionsApplier>();
        dot = &crosshair->transform().find("Dot")->object();  // added by the applier
        engine->runFrame(1.0f / 60);
    }
    ~Map() override {
        // The engine goes first because the directory is its data directory. The error_code
        // overload then reports a failed removal without throwing out of the destructor.
        engine.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Edits a copy of the current options, so fields that f doesn't name keep what earlier calls
    // gave them.
    void change(const std::function<void(PlayerOptions&)>& f) {
        auto& s = engine->service<OptionsService>();
        PlayerOptions o = s.options();
        f(o);
        s.change(o);
        engine->runFrame(1.0f / 60);
    }
};

TEST_F(Map, SwitchesReachTheRendererAndTheHudAndComeBackOff) {
    change([](PlayerOptions& o) {
        o.fieldOfView = 85;
        o.accessibility.reduceFlashes = true;
        o.accessibility.highContrastEnemies = true;
        o.accessibility.crosshairSize = 2;
        o.accessibility.crosshairColor = "green";
        o.accessibility.crosshairDot = true;
    });
    EXPECT_FLOAT_EQ(camera->fieldOfView, 85);
    EXPECT_FLOAT_EQ(muzzle->intensity, 2 * 0.3f);
    // Only the alpha is scaled, 0.35 * 0.3 = 0.105; the overlay keeps its hue.
    EXPECT_FLOAT_EQ(blood->color.a, 0.35f * 0.3f);
    EXPECT_EQ(enemy->color, glm::vec4(1.0f, 0.2f, 0.85f, 1.0f));
    EXPECT_FLOAT_EQ(crosshair->transform().localScale().x, 2);
    EXPECT_FLOAT_EQ(crossLine->color.r, 0.2f);
    EXPECT_TRUE(dot->activeSelf());

    // Resets the accessibility part alone; the field of view stays at 85.
    change([](PlayerOptions& o) { o.accessibility = Accessibility{}; });
    EXPECT_FLOAT_EQ(muzzle->intensity, 2);
    EXPECT_FLOAT_EQ(blood->color.a, 0.35f);
    EXPECT_EQ(enemy->color, glm::vec4(0.6f, 0.7f, 0.5f, 1));
    EXPECT_FLOAT_EQ(crosshair->transform().localScale().x, 1);
    EXPECT_FALSE(dot->activeSelf());
}

TEST_F(Map, AnEnemyThatComesLaterIsTintedByTheNextSweep) {
    change([](PlayerOptions& o) { o.accessibility.highContrastEnemies = true; });
    auto& late = engine->createObject("Terrorist");
    late.setTag("Enemy");
    auto& r = late.addComponent<rd::MeshRenderer>();
    for (int i = 0; i < 31; ++i) engine->runFrame(1.0f / 60);
    EXPECT_EQ(r.color, glm::vec4(1.0f, 0.2f, 0.85f, 1.0f));
}

TEST_F(Map, LaterFlashesAreDimmedOnceAndOtherScenesAreLeftAlone) {
    change([](PlayerOptions& o) { o.accessibility.reduceFlashes = true; });
    auto& flash = engine->createObject("MuzzleFlash");
    auto& light = flash.addComponent<rd::Light>();
    light.intensity = 4;
    rd::Scene& other = engine->createScene("other");
    // Same name and intensity as the flash above, but in a scene that isn't the applier's, so it
    // must stay at 4.
    auto& elsewhere = engine->createObjectIn(other, "MuzzleFlash").addComponent<rd::Light>();
    elsewhere.intensity = 4;
    // Several sweeps: each new component is changed once, not again at every sweep.
    for (int i = 0; i < 95; ++i) engine->runFrame(1.0f / 60);
    // Dimming twice would give 4 * 0.3 * 0.3 = 0.36 instead of 1.2.
    EXPECT_FLOAT_EQ(light.intensity, 4 * 0.3f);
    EXPECT_FLOAT_EQ(elsewhere.intensity, 4);
    EXPECT_FLOAT_EQ(muzzle->intensity, 2 * 0.3f);
    change([](PlayerOptions& o) { o.accessibility.reduceFlashes = false; });
    // Getting exactly 4 back shows that the value saved was the one from before the dimming.
    EXPECT_FLOAT_EQ(light.intensity, 4);
}

}  // namespace
}  // namespace desktop_ui
