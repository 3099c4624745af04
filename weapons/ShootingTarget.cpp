/*
 * Counts each "damage" message and subtracts its amount from health, which may fall below zero.
 */
#include "weapons/ShootingTarget.h"

void ShootingTarget::describe(rd::Describe<ShootingTarget>& d) {
    d.field("health", &ShootingTarget::health).field("hits", &ShootingTarget::hits);
    d.op("damage", &ShootingTarget::damage);
}

void ShootingTarget::damage(int amount) {
    ++hits;
    health -= amount;
}
