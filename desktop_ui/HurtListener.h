#pragma once
// Put on the player by CombatEvents::watch: its "ApplyDamage" handler runs after the player
// controller's and reports the wound with where it came from, the nearest enemy projectile or,
// for a strike, the nearest enemy.
#include "engine/scene.h"

namespace desktop_ui {

class HurtListener : public rd::Component {
    RD_COMPONENT(HurtListener)
public:
    void ApplyDamage(int amount);
};

}  // namespace desktop_ui
