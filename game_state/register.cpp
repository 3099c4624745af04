/*
 * Makes the folder's component types and settings known to the engine.
 */
#include "game_state/register.h"

#include "engine/engine.h"
#include "engine/settings.h"
#include "game_state/GameSettings.h"
#include "game_state/ObjectPooler.h"
#include "game_state/Static.h"

void registerGameStateTypes(const rd::Registration& r) {
    // Without an engine there is no type registry, and the settings are skipped too.
    if (!r.engine) return;
    auto& t = r.engine->types();
    t.add<Static>();
    t.add<ObjectPooler>();
    registerGameSettings(rd::Settings::store());
}
