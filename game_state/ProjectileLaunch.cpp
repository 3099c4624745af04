/*
 * Turns a pooled object into a flying projectile: the pool lends the object and its rigid body
 * carries it on.
 */
#include "game_state/ProjectileLaunch.h"

#include "engine/physics.h"
#include "game_state/ObjectPooler.h"

rd::SceneObject* launchProjectile(const std::string& tag, const glm::vec3& muzzle,
                                  const glm::vec3& direction) {
    ObjectPooler* pool = ObjectPooler::SharedInstance.get();
    rd::SceneObject* shot = pool ? pool->GetPooledObject(tag) : nullptr;
    if (!shot) return nullptr;
    shot->setActive(true);
    shot->transform().setPositionAndRotation(muzzle, glm::quat(1, 0, 0, 0));
    if (auto* body = shot->getComponent<rd::Rigidbody>()) {
        // A reused copy may still have the speed of its last flight, which would add to the new
        // push.
        body->setVelocity(glm::vec3(0.0f));
        body->addForce(direction * PROJECTILE_LAUNCH_FORCE);
    }
    return shot;
}
