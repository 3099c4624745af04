#pragma once
// The weapons folder's component types: switching, the firearms, the knife, projectiles and hit
// effects.
namespace rd {
class Engine;
}

void registerWeaponTypes(rd::Engine& engine);
