#pragma once
// The weapons folder's one registration call: switching, the firearms, the knife, projectiles and
// hit effects.
#include "engine/registration.h"

void registerWeaponTypes(const rd::Registration& r);
