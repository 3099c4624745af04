#pragma once
// Lets the knife hurt an enemy: the knife's "ApplyDamage" carries a 32-bit float, which this
// passes on to its own object as "damage" truncated to an integer. An integer "ApplyDamage" (a
// rocket landing near an enemy) is ignored, so enemies never hurt each other.
#include "engine/scene.h"

class KnifeDamageReceiver : public rd::Component {
    RD_COMPONENT(KnifeDamageReceiver)
public:
    void ApplyDamage(const rd::Value& amount);
};
