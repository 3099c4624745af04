/*
 * Turns each tween request into a plan for the current engine's TweenRunner: it checks the
 * numbers, packs the change into callbacks and hands the plan over. Nothing moves during the call
 * itself; the runner later calls apply with the eased progress, which can leave 0..1 on the shake
 * and back curves. The rotation and move callbacks hold their target through a Ref and test it
 * before use, and keep what must last between frames behind a shared_ptr.
 */
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/log.h"
#include "engine/tween/tween_runner.h"
#include "engine/ui.h"

namespace rd {

namespace {

TweenRunner& runner() { return Engine::current().service<TweenRunner>(); }

bool finite(float v) { return std::isfinite(v); }

// Refuses only non-finite numbers. Zero or negative ones pass: such a delay means no wait, and
// such a duration ends the tween as soon as the delay is over.
bool checkTiming(const char* what, const SceneObject* o, float duration, const TweenSettings& s) {
    if (finite(duration) && finite(s.delay)) return true;
    Log::error(std::string(what) + (o ? " on " + o->path() : std::string()) +
               ": duration and delay must be finite");
    return false;
}

}  // namespace

TweenId Tween::rotateAround(SceneObject& object, glm::vec3 axis, float angle, float duration,
                            const TweenSettings& settings, TweenSpace space) {
    float len = glm::length(axis);
    // The negated comparison also catches a NaN length, for which len > 1e-6f is false.
    if (!(len > 1e-6f) || !std::isfinite(len) || !finite(angle)) {
        Log::error("rotateAround on " + object.path() + ": the axis must be non-zero and the angle finite");
        return {};
    }
    if (!checkTiming("rotateAround", &object, duration, settings)) return {};
    glm::vec3 unit = axis / len;
    Ref<SceneObject> target(&object);
    // The angle turned so far, shared because copies of the callback must all see the same total.
    auto applied = std::make_shared<float>(0.0f);
    TweenRunner::Plan plan;
    plan.owner = &object;
    plan.duration = duration;
    plan.settings = settings;
    // When a cycle restarts, v drops and delta turns negative: for 90 degrees, going from v = 0.75
    // to 0 gives -67.5, which takes back this tween's share and no other turn.
    plan.apply = [target, unit, angle, applied, space](float v) {
        SceneObject* o = target.get();
        if (!o) return;
        // Only the change since the last frame is applied, so the object stays free to turn.
        float delta = angle * v - *applied;
        *applied = angle * v;
        if (delta == 0) return;
        glm::quat q = glm::angleAxis(glm::radians(delta), unit);
        Transform& t = o->transform();
        // Multiplying on the right turns about the object's own axes, on the left about the
        // world's. Normalizing keeps rounding errors from building up over many frames.
        if (space == TweenSpace::Local)
            t.setLocalRotation(glm::normalize(t.localRotation() * q));
        else
            t.setRotation(glm::normalize(q * t.rotation()));
    };
    return runner().add(std::move(plan));
}

TweenId Tween::moveAnchored(RectTransform& rect, glm::vec2 to, float duration,
                            const TweenSettings& settings) {
    if (!finite(to.x) || !finite(to.y)) {
        Log::error("moveAnchored on " + rect.object().path() + ": the target must be finite");
        return {};
    }
    if (!checkTiming("moveAnchored", &rect.object(), duration, settings)) return {};
    Ref<RectTransform> target(&rect);
    auto from = std::make_shared<glm::vec2>(rect.anchoredPosition);
    TweenRunner::Plan plan;
    plan.owner = &rect.object();
    plan.duration = duration;
    plan.settings = settings;
    // Reads the position again once the delay is over, so a move made during the delay does not
    // cause a jump back.
    plan.start = [target, from] {
        if (RectTransform* r = target.get()) *from = r->anchoredPosition;
    };
    plan.apply = [target, from, to](float v) {
        if (RectTransform* r = target.get()) r->anchoredPosition = *from + (to - *from) * v;
    };
    return runner().add(std::move(plan));
}

TweenId Tween::value(SceneObject& owner, float from, float to, float duration, std::function<void(float)> set,
                     const TweenSettings& settings) {
    // An empty set gives an empty id without a log line; bad timing is logged by checkTiming.
    if (!set || !checkTiming("value tween", &owner, duration, settings)) return {};
    TweenRunner::Plan plan;
    plan.owner = &owner;
    plan.duration = duration;
    plan.settings = settings;
    plan.apply = [from, to, set = std::move(set)](float v) { set(from + (to - from) * v); };
    return runner().add(std::move(plan));
}

TweenId Tween::delayedCall(SceneObject* owner, float delay, std::function<void()> fn, bool unscaledTime) {
    TweenSettings s;
    s.delay = delay;
    s.unscaledTime = unscaledTime;
    s.ease = Ease::Linear;
    s.onComplete = std::move(fn);
    if (!checkTiming("delayed call", owner, 0, s)) return {};
    TweenRunner::Plan plan;
    plan.owner = owner;
    // With no apply and a duration of 0, the runner goes straight to onComplete, which holds fn,
    // once the delay is over.
    plan.duration = 0;
    plan.settings = std::move(s);
    return runner().add(std::move(plan));
}

void Tween::kill(TweenId id, bool complete) {
    if (id) runner().kill(id, complete);
}
int Tween::killAll(SceneObject& object) { return runner().killAll(object); }
bool Tween::isPlaying(TweenId id) { return id && runner().isPlaying(id); }
int Tween::countOn(const SceneObject& object) { return runner().countOn(object); }

}  // namespace rd
