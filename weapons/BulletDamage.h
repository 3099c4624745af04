#pragma once
// A projectile that is not pooled: copied from a template, it ignores its owner, harms an
// "Enemy" it strikes with "ApplyDamage", leaves an effect copy for 3 seconds and destroys
// itself; unspent, it is gone after 6 seconds.
#include "engine/physics.h"
#include "engine/scene.h"

class BulletDamage : public rd::Component {
    RD_COMPONENT(BulletDamage)
public:
    /// Copied at the impact point on an "Enemy".
    rd::TemplateRef effect;
    /// Copied at the impact point on anything else.
    rd::TemplateRef effect_untagged;
    /// The shooter; contacts between its collider and this one are ignored.
    rd::Ref<rd::SceneObject> Owner;
    int Damage = 50;

    static constexpr float LIFETIME = 6;
    static constexpr float EFFECT_LIFETIME = 3;

    /// The damage step of a contact: harm an "Enemy", show the matching effect, destroy this.
    void NormalDamage(const rd::Collision& collision);

    void onFirstFrame() override;
    void onCollisionEnter(const rd::Collision& collision) override;
};
