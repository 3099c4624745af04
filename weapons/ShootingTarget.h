#pragma once
// A static practice target for the test range: takes "damage" like an enemy and keeps count.
// Together with KnifeDamageReceiver it lets shots, blood and the knife be tried without enemies.
#include "engine/scene.h"

class ShootingTarget : public rd::Component {
    RD_COMPONENT(ShootingTarget)
public:
    int health = 100;
    /// Hits taken.
    int hits = 0;

    void damage(int amount);
};
