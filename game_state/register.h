#pragma once
// The game_state/ folder's one registration call.
#include "engine/registration.h"

/// Static and ObjectPooler, and the game's settings keys with their defaults.
void registerGameStateTypes(const rd::Registration& r);
