#include "enemies/register.h"

#include "enemies/SpawEnemy.h"
#include "engine/engine.h"

void registerEnemyTypes(const rd::Registration& r) {
    if (r.engine) r.engine->types().add<SpawEnemy>();
}
