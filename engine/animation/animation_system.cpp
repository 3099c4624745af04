/*
 * Keeps the enabled animators and clip players sorted by creation serial and updates each inside
 * the engine's guard. Components join and leave through add and remove, even in the middle of a
 * pass. The pass therefore walks a snapshot, in which remove swaps an entry still to come for a
 * handle.
 */
#include "engine/animation/animation_system.h"

#include <algorithm>

namespace rd {

template <class T>
void AnimationSystem::Roster<T>::add(T& c) {
    // The binary search puts a component that is enabled again back at its old place, and lands on
    // the component itself when it is already listed.
    auto it = std::lower_bound(live.begin(), live.end(), &c,
                               [](const T* a, const T* b) { return a->serial() < b->serial(); });
    if (it == live.end() || *it != &c) live.insert(it, &c);
}

template <class T>
void AnimationSystem::Roster<T>::remove(T& c) {
    std::erase(live, &c);
    if (!walking) return;
    // Entries before next have had their turn, so they need no handle.
    for (size_t i = next; i < walk.size(); ++i)
        if (walk[i] == &c) {
            walk[i] = nullptr;
            dropped.emplace_back(i, Ref<T>(&c));
        }
}

template <class T>
template <class F>
void AnimationSystem::Roster<T>::pass(F&& f) {
    // Hooks may enable, disable or add components: what is on the list now gets its turn if
    // it still exists and is active and enabled then.
    walk.assign(live.begin(), live.end());
    dropped.clear();
    walking = true;
    for (size_t i = 0; i < walk.size(); ++i) {
        next = i + 1;
        T* c = walk[i];
        if (!c)
            for (auto& [at, ref] : dropped)
                if (at == i) c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        f(*c);
    }
    walking = false;
    dropped.clear();
}

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
    registerAnimationAssets(engine.assets());
}

void AnimationSystem::add(Animation& p) { players_.add(p); }
void AnimationSystem::remove(Animation& p) { players_.remove(p); }
void AnimationSystem::add(Animator& a) { animators_.add(a); }
void AnimationSystem::remove(Animator& a) { animators_.remove(a); }

void AnimationSystem::objectDestroyed(SceneObject& o) {
    // Only objects noted as bones move the count.
    if (bones_.erase(&o)) ++destroyed_;
}

void AnimationSystem::animate(float dt) {
    animators_.pass([&](Animator& a) { engine_.guarded(&a, [&] { a.update(dt); }); });
    players_.pass([&](Animation& p) { engine_.guarded(&p, [&] { p.update(dt); }); });
}

}  // namespace rd
