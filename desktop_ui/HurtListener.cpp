/*
 * Turns each ApplyDamage message into a HurtEvent, inferring the source from what is near the
 * player at that moment.
 */
#include "desktop_ui/HurtListener.h"

#include <glm/glm.hpp>

#include "desktop_ui/CombatEvents.h"

namespace desktop_ui {

void HurtListener::describe(rd::Describe<HurtListener>& d) {
    d.op("ApplyDamage", &HurtListener::ApplyDamage);
}

void HurtListener::ApplyDamage(int amount) {
    auto& engine = object().engine();
    const glm::vec3 at = transform().position();
    HurtEvent e;
    e.damage = amount;
    auto nearest = [&](std::string_view tag, float within) {
        float best = within * within;
        for (rd::SceneObject* o : engine.findAllWithTag(tag)) {
            glm::vec3 v = o->transform().position() - at;
            float d = glm::dot(v, v);
            if (d < best) {
                best = d;
                e.hasSource = true;
                e.source = o->transform().position();
            }
        }
        return e.hasSource;
    };
    // A projectile wins even when an enemy is closer: one 3 units away (9 < 16) is taken over an
    // enemy at 1. With neither in range the event still goes out, without a source.
    if (!nearest("BulletEnemy", 4.0f)) nearest("Enemy", 10.0f);
    engine.service<CombatEvents>().hurt(e);
}

}  // namespace desktop_ui
