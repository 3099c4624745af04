/*
 * Adds this folder's component types to the type table of the engine it is given; a new component
 * needs both its include and its add line here.
 */
#include "weapons/register.h"

#include "engine/engine.h"
#include "weapons/AKA47RedDragon.h"
#include "weapons/BloodEffect.h"
#include "weapons/BulletDamage.h"
#include "weapons/DetachChildrenAndDestroy.h"
#include "weapons/ExampleCameraShake.h"
#include "weapons/Knife.h"
#include "weapons/KnifeDamageReceiver.h"
#include "weapons/MyBullet.h"
#include "weapons/ShootingTarget.h"
#include "weapons/WeaponManager.h"
#include "weapons/WeaponPistolAndScar.h"

void registerWeaponTypes(const rd::Registration& r) {
    // Returns before the pointer is used, so a registration without an engine adds nothing.
    if (!r.engine) return;
    auto& t = r.engine->types();
    t.add<MyBullet>();
    t.add<BloodEffect>();
    t.add<BulletDamage>();
    t.add<DetachChildrenAndDestroy>();
    t.add<ExampleCameraShake>();
    t.add<KnifeDamageReceiver>();
    t.add<WeaponPistolAndScar>();
    t.add<AKA47RedDragon>();
    t.add<Knife>();
    t.add<WeaponManager>();
    t.add<ShootingTarget>();
}
