#include "desktop_ui/HitListener.h"

#include <glm/glm.hpp>

#include "desktop_ui/CombatEvents.h"

namespace desktop_ui {

void HitListener::describe(rd::Describe<HitListener>& d) { d.op("damage", &HitListener::damage); }

void HitListener::onEnable() { hasHealth_ = describedHealth(object(), health_); }

void HitListener::damage(int amount) {
    const glm::vec3 at = transform().position();
    // An enemy's own shot landing on another enemy is no hit of the player's: such a projectile
    // is still in play, beside the target, while its message is delivered.
    for (rd::SceneObject* b : object().engine().findAllWithTag("BulletEnemy"))
        if (glm::dot(b->transform().position() - at, b->transform().position() - at) < 9.0f) return;
    HitEvent e;
    e.position = at;
    e.damage = amount;
    e.kind = enemyKind(object());
    int now = 0;
    if (describedHealth(object(), now)) {
        e.kill = hasHealth_ && health_ > 0 && now <= 0;
        health_ = now;
        hasHealth_ = true;
    }
    object().engine().service<CombatEvents>().hit(e);
}

}  // namespace desktop_ui
