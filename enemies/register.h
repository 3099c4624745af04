#pragma once
// The enemies/ folder's one registration call.
#include "engine/registration.h"

/// SpawEnemy.
void registerEnemyTypes(const rd::Registration& r);
