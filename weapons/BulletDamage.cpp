/*
 * Handles the life of one projectile: the first frame sets up the ignored contact and the time
 * limit, and a collision leads through NormalDamage to its end.
 */
#include "weapons/BulletDamage.h"

#include "engine/engine.h"

void BulletDamage::describe(rd::Describe<BulletDamage>& d) {
    d.field("effect", &BulletDamage::effect)
        .field("effect_untagged", &BulletDamage::effect_untagged)
        .field("Owner", &BulletDamage::Owner)
        .field("Damage", &BulletDamage::Damage);
}

void BulletDamage::onFirstFrame() {
    if (rd::SceneObject* owner = Owner.get()) {
        auto* mine = getComponent<rd::Collider>();
        auto* theirs = owner->getComponent<rd::Collider>();
        // Needs both colliders; if either object has none, there is no contact to ignore.
        if (mine && theirs) rd::Physics::ignoreCollision(*mine, *theirs);
    }
    object().engine().destroy(object(), LIFETIME);
}

void BulletDamage::onCollisionEnter(const rd::Collision& collision) {
    rd::SceneObject& struck = collision.hitObject();
    // Effects and other projectiles do not stop it.
    if (struck.compareTag("Particle") || struck.compareTag("Bullet")) return;
    NormalDamage(collision);
}

void BulletDamage::NormalDamage(const rd::Collision& collision) {
    rd::SceneObject& struck = collision.hitObject();
    // Assumes an untagged surface until the tag check says otherwise.
    const rd::TemplateRef* chosen = &effect_untagged;
    if (struck.compareTag("Enemy")) {
        struck.sendMessage("ApplyDamage", Damage);
        chosen = &effect;
    }
    rd::Engine& e = object().engine();
    // With no template set, the effect is skipped but the projectile is still destroyed.
    if (rd::SceneObject* proto = chosen->get()) {
        rd::SceneObject& copy = e.instantiate(*proto, transform().position(), transform().rotation());
        e.destroy(copy, EFFECT_LIFETIME);
    }
    // Comes last, as the effect copy takes its position and rotation from this object.
    e.destroy(object());
}
