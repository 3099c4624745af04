#pragma once
// The enemies folder's component types: the spawner, the terrorist and zombie AIs, the zombie's
// animator hook.
namespace rd {
class Engine;
}

void registerEnemyTypes(rd::Engine& engine);
