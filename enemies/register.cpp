/*
 * Adds the folder's four types to the type registry of the engine in `r`; without an engine
 * nothing is added.
 */
#include "enemies/register.h"

#include "enemies/AITerroist.h"
#include "enemies/AIZombie.h"
#include "enemies/OnIdle.h"
#include "enemies/SpawEnemy.h"
#include "engine/engine.h"

void registerEnemyTypes(const rd::Registration& r) {
    if (!r.engine) return;
    auto& t = r.engine->types();
    t.add<SpawEnemy>();
    t.add<AITerroist>();
    t.add<AIZombie>();
    t.add<OnIdle>();
}
