#pragma once
// The enemies/ folder's one registration call.
#include "engine/registration.h"

/// SpawEnemy, AITerroist, AIZombie and the zombie's animator hook OnIdle.
void registerEnemyTypes(const rd::Registration& r);
