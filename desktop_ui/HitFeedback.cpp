/*
 * Turns reported hits and wounds into timed marks. The handlers registered in onCreate only count
 * and start timers; onFrame runs the timers down, and show derives what is visible from them. The
 * handlers capture this component, which is why onDestroy must take both subscriptions back.
 */
#include "desktop_ui/HitFeedback.h"

#include <cmath>

#include "desktop_ui/CombatEvents.h"
#include "engine/timing.h"

namespace desktop_ui {

void HitFeedback::describe(rd::Describe<HitFeedback>& d) {
    d.field("hitTime", &HitFeedback::hitTime)
        .field("killTime", &HitFeedback::killTime)
        .field("damageTime", &HitFeedback::damageTime)
        .field("indicatorRadius", &HitFeedback::indicatorRadius)
        .field("hitMarker", &HitFeedback::hitMarker)
        .field("killMarker", &HitFeedback::killMarker)
        .field("damageDirection", &HitFeedback::damageDirection)
        .field("hits", &HitFeedback::hits)
        .field("kills", &HitFeedback::kills)
        .field("wounds", &HitFeedback::wounds)
        .field("hitLeft", &HitFeedback::hitLeft)
        .field("killLeft", &HitFeedback::killLeft)
        .field("damageLeft", &HitFeedback::damageLeft)
        .field("damageAngle", &HitFeedback::damageAngle);
}

void HitFeedback::onCreate() {
    auto child = [&](const char* name) -> rd::SceneObject* {
        rd::Transform* t = transform().find(name);
        return t ? &t->object() : nullptr;
    };
    if (!hitMarker) hitMarker = child("HitMarker");
    if (!killMarker) killMarker = child("KillMarker");
    if (!damageDirection)
        if (rd::SceneObject* o = child("DamageDirection"))
            damageDirection = o->getComponent<rd::RectTransform>();
    // show rewrites this image's alpha while the mark fades, so the alpha set in the scene is kept
    // here as the full value.
    if (damageDirection)
        if (auto* img = damageDirection->object().getComponent<rd::Image>()) damageAlpha_ = img->color.a;
    auto& events = object().engine().service<CombatEvents>();
    subscription_ = events.onHit([this](const HitEvent& e) {
        ++hits;
        hitLeft = hitTime;
        if (e.kill) {
            ++kills;
            killLeft = killTime;
        }
    });
    hurtSubscription_ = events.onHurt([this](const HurtEvent& e) {
        ++wounds;
        if (!e.hasSource) return;
        rd::SceneObject* cam = object().engine().findWithTag("MainCamera");
        if (!cam) return;
        glm::vec3 local = cam->transform().inverseTransformDirection(e.source - cam->transform().position());
        // Straight above or below the camera there is no horizontal direction to point in.
        if (std::abs(local.x) + std::abs(local.z) < 1e-4f) return;
        // Taken once, in the camera's frame at the moment of the wound: local (1, 0, 1), ahead and
        // to the right, gives 45 degrees.
        damageAngle = glm::degrees(std::atan2(local.x, local.z));
        damageLeft = damageTime;
    });
    // With the timers at 0 this hides the marks before the first frame.
    show();
}

void HitFeedback::onDestroy() {
    if (auto* events = object().engine().findService<CombatEvents>()) {
        events->unsubscribe(subscription_);
        events->unsubscribe(hurtSubscription_);
    }
}

void HitFeedback::onFrame() {
    object().engine().service<CombatEvents>().watch();
    const float dt = rd::Time::deltaTime();
    hitLeft = std::max(0.0f, hitLeft - dt);
    killLeft = std::max(0.0f, killLeft - dt);
    damageLeft = std::max(0.0f, damageLeft - dt);
    show();
}

void HitFeedback::show() {
    // The kill marker replaces the hit marker while it shows.
    if (killMarker) killMarker->setActive(killLeft > 0);
    if (hitMarker) hitMarker->setActive(hitLeft > 0 && killLeft <= 0);
    if (!damageDirection) return;
    rd::SceneObject& mark = damageDirection->object();
    mark.setActive(damageLeft > 0);
    if (damageLeft <= 0) return;
    const float a = glm::radians(damageAngle);
    // Sine goes to x and cosine to y because the angle runs clockwise from up: at radius 170, 90
    // degrees gives (170, 0).
    damageDirection->anchoredPosition = {indicatorRadius * std::sin(a), indicatorRadius * std::cos(a)};
    // Full alpha for the first half of damageTime, then a straight fade: of 1.2 seconds, 0.3 left
    // gives half. The floor of 0.01 keeps a zero damageTime from dividing by 0.
    if (auto* img = mark.getComponent<rd::Image>())
        img->color.a = damageAlpha_ * std::min(1.0f, damageLeft / std::max(0.01f, damageTime * 0.5f));
}

}  // namespace desktop_ui
