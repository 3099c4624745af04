#include "engine/animation/animation_system.h"

#include <algorithm>

namespace rd {

namespace {
template <class T>
void insertBySerial(std::vector<T*>& v, T& c) {
    auto it = std::lower_bound(v.begin(), v.end(), &c,
                               [](const T* a, const T* b) { return a->serial() < b->serial(); });
    if (it == v.end() || *it != &c) v.insert(it, &c);
}
template <class T>
void erase(std::vector<T*>& v, T& c) {
    std::erase(v, &c);
}
}  // namespace

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
    registerAnimationAssets(engine.assets());
}

void AnimationSystem::add(Animation& p) { insertBySerial(players_, p); }
void AnimationSystem::remove(Animation& p) { erase(players_, p); }
void AnimationSystem::add(Animator& a) { insertBySerial(animators_, a); }
void AnimationSystem::remove(Animator& a) { erase(animators_, a); }

void AnimationSystem::objectDestroyed(SceneObject&) { ++destroyed_; }

void AnimationSystem::animate(float dt) {
    // Hooks may enable, disable or add players: walk a snapshot of weak handles.
    animatorSnapshot_.assign(animators_.begin(), animators_.end());
    for (auto& ref : animatorSnapshot_) {
        Animator* a = ref.get();
        if (!a || !a->isActiveAndEnabled()) continue;
        engine_.guarded(a, [&] { a->update(dt); });
    }
    playerSnapshot_.assign(players_.begin(), players_.end());
    for (auto& ref : playerSnapshot_) {
        Animation* p = ref.get();
        if (!p || !p->isActiveAndEnabled()) continue;
        engine_.guarded(p, [&] { p->update(dt); });
    }
}

}  // namespace rd
