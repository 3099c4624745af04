#pragma once
// The pooled projectile: flies for LifeTime seconds; on its first contact it shows an impact
// effect from the pool, delivers its damage by a named message and goes back to the pool by
// deactivating. Normal projectiles send "damage" to what they strike; Rocket projectiles send
// "ApplyDamage" to everything in their blast sphere.
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "engine/render.h"
#include "engine/scene.h"

class MyBullet : public rd::Component {
    RD_COMPONENT(MyBullet)
public:
    enum class BulletType : std::int32_t { Normal = 0, Rocket = 1 };

    /// Carried to what the projectile strikes.
    int damage = 0;
    /// Seconds after activation at which an unspent projectile returns to the pool.
    float LifeTime = 3;
    /// Blast radius of a Rocket, scene units.
    float radius = 1;
    BulletType type = BulletType::Normal;
    rd::Ref<rd::SceneObject> mTransform;
    rd::Ref<rd::TrailRenderer> trailRender;

    /// The shared projectile launch (launchProjectile): an inactive projectile of that pool tag
    /// is activated, put at `muzzle` with identity rotation, stopped, and pushed once with a
    /// force of 6000 × direction (one physics step's worth). Null when the pool gives nothing.
    static rd::SceneObject* launch(const std::string& tag, const glm::vec3& muzzle,
                                   const glm::vec3& direction);
    /// A free pooled object of that tag, or null (also when there is no pool).
    static rd::SceneObject* pooled(const std::string& tag);

    rd::Routine deActiveLifeTime();

    void onCreate() override;
    void onEnable() override;
    void onFirstFrame() override;
    void onCollisionEnter(const rd::Collision& collision) override;
};

RD_ENUM_NAMES(MyBullet::BulletType, {MyBullet::BulletType::Normal, "Normal"},
              {MyBullet::BulletType::Rocket, "Rocket"})
