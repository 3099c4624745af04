#include "app/game_types.h"

#include "ads/register.h"
#include "autopilot/register.h"
#include "enemies/SpawEnemy.h"
#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/data/scenario_runner.h"
#include "engine/input.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "engine/physics/scenario_steps.h"
#include "engine/render.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "engine/tween.h"
#include "engine/tween/tween_setup.h"
#include "engine/ui/ui_setup.h"
#include "game_state/GameSettings.h"
#include "game_state/ObjectPooler.h"
#include "game_state/Static.h"
#include "hosts/desktop/desktop_host.h"
#include "hosts/scripted/host_scenario_steps.h"
#include "player/CNController.h"
#include "player/CNMouseLook.h"
#include "player/SimulatorPanel.h"
#include "player/UIMyPanel.h"

namespace app {

void registerTypes(rd::Engine& engine) {
    auto& t = engine.types();
    t.add<rd::Rigidbody>();
    t.add<rd::BoxCollider>();
    t.add<rd::SphereCollider>();
    t.add<rd::CapsuleCollider>();
    t.add<rd::MeshCollider>();
    rd::registerNavigationTypes(t);
    rd::registerAnimationTypes(t);
    rd::registerAnimationAssets(engine.assets());
    rd::registerAudioTypes(t);
    rd::registerRenderTypes(t);
    rd::registerAudioAssets(engine.assets());
    rd::registerRenderAssets(engine.assets());
    rd::addUiTypes(t);
    rd::addTweenTypes(t);
    hosts::addDesktopHostTypes(t);
    t.add<Static>();
    t.add<ObjectPooler>();
    t.add<UIMyPanel>();
    t.add<SimulatorPanel>();
    t.add<CNMouseLook>();
    t.add<CNController>();
    t.add<SpawEnemy>();
    registerAdsTypes(engine);
    autopilot::registerAutopilotTypes(engine);
    registerGameSettings(rd::Settings::store());
    rd::UiAnimation::setSceneLoader([](const std::string& name) { rd::Scenes::load(name); });
}

void addScenarioSteps(rd::ScenarioSteps& steps) {
    rd::addCoreScenarioSteps(steps);
    rd::addUiScenarioSteps(steps);
    rd::addPhysicsScenarioSteps(steps);
    rd::addNavigationScenarioSteps(steps);
    hosts::addHostScenarioSteps(steps);
    addAdsScenarioSteps(steps);
    autopilot::addAutopilotScenarioSteps(steps);
    // The screen a headless run lays its UI out on.
    steps.addSection(
        "screen", {[](const rd::json& v) {
                       if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() ||
                           !v[1].is_number_integer() || v[0].get<int>() < 1 || v[1].get<int>() < 1)
                           throw rd::DataError("expected [width, height] in pixels");
                   },
                   [](const rd::json& v, rd::ScenarioOutput&) { rd::Screen::setSize(v[0], v[1]); }, nullptr});
    steps.addSection("safeArea", {[](const rd::json& v) {
                                      if (!v.is_array() || v.size() != 4)
                                          throw rd::DataError("expected [x, y, width, height] in pixels");
                                      for (auto& n : v)
                                          if (!n.is_number())
                                              throw rd::DataError("expected [x, y, width, height] in pixels");
                                  },
                                  [](const rd::json& v, rd::ScenarioOutput&) {
                                      rd::Screen::setSafeArea({v[0].get<float>(), v[1].get<float>(),
                                                               v[2].get<float>(), v[3].get<float>()});
                                  },
                                  nullptr});
}

}  // namespace app
