/*
 * Holds the running tweens and takes each live one through delay, start, cycles and completion as
 * animate is called. Ending a tween only marks its entry dead; animate removes dead entries after
 * its loop. Callbacks can therefore start or kill tweens in the middle of the loop: indexes stay
 * valid, and the entries, held by pointer, do not move when the list grows.
 */
#include "engine/tween/tween_runner.h"

#include <algorithm>
#include <cmath>

namespace rd {

TweenId TweenRunner::add(Plan plan) {
    auto e = std::make_unique<Entry>();
    e->id = nextId_++;
    // Tells a tween that never had an owner, which runs to its end, from one whose owner is gone,
    // which animate drops.
    e->owned = plan.owner != nullptr;
    e->owner = Ref<SceneObject>(plan.owner);
    e->plan = std::move(plan);
    TweenId id{e->id};
    entries_.push_back(std::move(e));
    return id;
}

void TweenRunner::animate(float dt) {
    const float unscaled = engine_.clock().unscaledDeltaTime;
    // Tweens started by a completing tween begin in the next frame.
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = *entries_[i];
        if (e.dead) continue;
        if (e.owned) {
            SceneObject* o = e.owner.get();
            if (!o || o->isDestroyed() || !o->activeInHierarchy()) {
                e.dead = true;
                continue;
            }
        }
        advance(e, e.plan.settings.unscaledTime ? unscaled : dt);
    }
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->dead; });
}

void TweenRunner::advance(Entry& e, double step) {
    const TweenSettings& s = e.plan.settings;
    if (e.waited < s.delay) {
        e.waited += step;
        if (e.waited < s.delay) return;
        // With a delay of 0.025 and a frame of 0.05, the first cycle gets 0.025.
        step = e.waited - s.delay;  // the part of the frame past the delay
        e.waited = s.delay;
    }
    SceneObject* where = e.owner.get();
    if (!e.started) {
        e.started = true;
        if (e.plan.start) engine_.guarded(where, e.plan.start);
        // The start callback may have killed this tween; going on could still run onComplete.
        if (e.dead) return;
    }
    const double duration = e.plan.duration;
    e.elapsed += step;
    const int loops = s.loops == 0 ? 1 : s.loops;
    // A duration of 0 or less ends here even with endless loops, so the fmod below never divides
    // by zero.
    if (duration <= 0 || (loops > 0 && e.elapsed >= duration * loops)) {
        // Progress is given as 1 because fmod would yield 0 at the exact end and show the start
        // value instead.
        if (e.plan.apply) engine_.guarded(where, [&] { e.plan.apply(easeValue(s.ease, 1)); });
        finish(e);
        return;
    }
    // Each cycle restarts from the beginning.
    double t = std::fmod(e.elapsed, duration) / duration;
    // With a duration of 0.2, an elapsed time of 0.25 gives t = 0.25. Landing exactly on the end
    // of a cycle that is not the last gives 0, the start of the next.
    if (e.plan.apply) engine_.guarded(where, [&] { e.plan.apply(easeValue(s.ease, static_cast<float>(t))); });
}

void TweenRunner::finish(Entry& e) {
    // Marked first, so onComplete already finds the tween stopped, and killing it again from there
    // does nothing.
    e.dead = true;
    if (e.plan.settings.onComplete) engine_.guarded(e.owner.get(), e.plan.settings.onComplete);
}

TweenRunner::Entry* TweenRunner::find(TweenId id) const {
    for (auto& e : entries_)
        if (e->id == id.value && !e->dead) return e.get();
    return nullptr;
}

void TweenRunner::kill(TweenId id, bool complete) {
    Entry* e = find(id);
    if (!e) return;
    if (!complete) {
        e->dead = true;
        return;
    }
    SceneObject* where = e->owner.get();
    // A tween killed during its delay has not run start yet, so it does so here before jumping to
    // the end.
    if (!e->started) {
        e->started = true;
        if (e->plan.start) engine_.guarded(where, e->plan.start);
    }
    if (e->plan.apply) engine_.guarded(where, [&] { e->plan.apply(easeValue(e->plan.settings.ease, 1)); });
    finish(*e);
}

int TweenRunner::killAll(const SceneObject& o) {
    int n = 0;
    for (auto& e : entries_)
        if (!e->dead && e->owned && e->owner.get() == &o) {
            e->dead = true;
            ++n;
        }
    return n;
}

void TweenRunner::objectDestroyed(SceneObject& o) { killAll(o); }

bool TweenRunner::isPlaying(TweenId id) const { return find(id) != nullptr; }

int TweenRunner::countOn(const SceneObject& o) const {
    int n = 0;
    for (auto& e : entries_)
        if (!e->dead && e->owned && e->owner.get() == &o) ++n;
    return n;
}

}  // namespace rd
