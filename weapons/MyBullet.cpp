/*
 * Carries a pooled projectile through one flight. Activation clears the trail and starts the
 * lifetime timer; a collision or the timer, whichever comes first, deactivates the object and so
 * frees it for the next launch. Impact effects come from the same pool, and an empty pool costs
 * only the effect, not the damage.
 */
#include "weapons/MyBullet.h"

#include "engine/physics.h"
#include "game_state/ObjectPooler.h"
#include "game_state/ProjectileLaunch.h"

void MyBullet::describe(rd::Describe<MyBullet>& d) {
    d.field("damage", &MyBullet::damage)
        .field("LifeTime", &MyBullet::LifeTime)
        .field("radius", &MyBullet::radius)
        .field("type", &MyBullet::type)
        // In data a component's "type" key names its class, so the field is set under this name.
        .field("bulletType", &MyBullet::type)
        .field("mTransform", &MyBullet::mTransform)
        .field("trailRender", &MyBullet::trailRender);
    d.routine("deActiveLifeTime", &MyBullet::deActiveLifeTime);
}

rd::SceneObject* MyBullet::pooled(const std::string& tag) {
    ObjectPooler* pool = ObjectPooler::SharedInstance.get();
    return pool ? pool->GetPooledObject(tag) : nullptr;
}

rd::SceneObject* MyBullet::launch(const std::string& tag, const glm::vec3& muzzle,
                                  const glm::vec3& direction) {
    return launchProjectile(tag, muzzle, direction);
}

void MyBullet::onCreate() {
    mTransform = rd::Ref<rd::SceneObject>(&object());
    trailRender = rd::Ref<rd::TrailRenderer>(object().getComponentInChildren<rd::TrailRenderer>(true));
}

void MyBullet::onEnable() {
    // The object is reused, so without this the trail would still hold the points of its previous
    // flight.
    if (trailRender) trailRender->clear();
    startRoutine(deActiveLifeTime());
}

void MyBullet::onFirstFrame() { startRoutine(deActiveLifeTime()); }

// A hit before the time is up deactivates the object and must also end this wait, or the old timer
// would cut short the next flight of the same projectile.
rd::Routine MyBullet::deActiveLifeTime() {
    co_await rd::waitSeconds(LifeTime);
    object().setActive(false);
}

void MyBullet::onCollisionEnter(const rd::Collision& collision) {
    glm::vec3 at = transform().position();
    if (type == BulletType::Rocket) {
        if (rd::SceneObject* fx = pooled("Explosion")) {
            fx->transform().setPositionAndRotation(at, glm::quat(1, 0, 0, 0));
            fx->setActive(true);
        }
        // The message goes out once per collider found, with no falloff by distance. The amount is
        // an integer, which KnifeDamageReceiver ignores.
        for (rd::Collider* c : rd::Physics::overlapSphere(at, radius, rd::LayerMask::everything))
            if (!c->object().compareTag("Terrain")) c->object().sendMessage("ApplyDamage", damage);
    } else {
        rd::SceneObject& struck = collision.hitObject();
        bool terrain = struck.compareTag("Terrain");
        if (rd::SceneObject* fx = pooled(terrain ? "Smoke" : "Blood")) {
            fx->setActive(true);
            fx->transform().setPositionAndRotation(at, glm::quat(1, 0, 0, 0));
        }
        struck.sendMessage("damage", damage);
    }
    object().setActive(false);
}
