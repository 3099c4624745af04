#pragma once
// Put on an enemy (or a practice target) by CombatEvents::watch: its "damage" handler runs after
// the enemy's own, reads the health the enemy's description shows and reports a hit, or a kill
// when that blow took the health to 0. The enemies' own behaviour is untouched.
#include "engine/scene.h"

namespace desktop_ui {

class HitListener : public rd::Component {
    RD_COMPONENT(HitListener)
public:
    void onEnable() override;
    void damage(int amount);

private:
    int health_ = 1;
    bool hasHealth_ = false;
};

}  // namespace desktop_ui
