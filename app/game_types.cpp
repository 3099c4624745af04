#include "app/game_types.h"

#include "engine/audio.h"
#include "engine/data/scenario_runner.h"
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

namespace app {

void registerTypes(rd::Engine& engine) {
    auto& t = engine.types();
    rd::registerAudioTypes(t);
    rd::registerRenderTypes(t);
    rd::registerAudioAssets(engine.assets());
    rd::registerRenderAssets(engine.assets());
    rd::addUiTypes(t);
    rd::addTweenTypes(t);
    hosts::addDesktopHostTypes(t);
    t.add<Static>();
    t.add<ObjectPooler>();
    registerGameSettings(rd::Settings::store());
    rd::UiAnimation::setSceneLoader([](const std::string& name) { rd::Scenes::load(name); });
}

void addScenarioSteps(rd::ScenarioSteps& steps) {
    rd::addCoreScenarioSteps(steps);
    rd::addUiScenarioSteps(steps);
    hosts::addHostScenarioSteps(steps);
}

}  // namespace app
