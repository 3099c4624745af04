/*
 * Hands one Registration unchanged to each registration function, the engine's own first, then the
 * hosts', then the game folders'. The request carries an engine or a step list, and a scenario run
 * comes through twice: once with the steps, before the scenario is put together or read, and once
 * with the engine, from the runner's setup callback.
 */
#include "app/game_types.h"

#include "ads/register.h"
#include "autopilot/register.h"
#include "enemies/register.h"
#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scenes.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "game_state/register.h"
#include "hosts/desktop/register.h"
#include "hosts/scripted/register.h"
#include "menus/register.h"
#include "player/register.h"
#include "weapons/register.h"

namespace app {

// With only r.steps set, the scene loader at the end is left as it was.
void registerGame(const rd::Registration& r) {
    rd::registerScenes(r);
    rd::registerPhysics(r);
    rd::registerNavigation(r);
    rd::registerAnimation(r);
    rd::registerAudio(r);
    rd::registerRender(r);
    rd::registerInput(r);
    rd::registerUi(r);
    rd::registerTween(r);
    hosts::registerDesktopHost(r);
    hosts::registerScriptedHost(r);
    registerGameStateTypes(r);
    registerPlayerTypes(r);
    registerWeaponTypes(r);
    registerEnemyTypes(r);
    registerAdsTypes(r);  // after the core steps: its "call" form extends theirs
    registerMenuTypes(r);
    registerAutopilotTypes(r);
    // Delayed scene loads of UI motions go through the scene list.
    if (r.engine) rd::UiAnimation::setSceneLoader([](const std::string& name) { rd::Scenes::load(name); });
}

}  // namespace app
