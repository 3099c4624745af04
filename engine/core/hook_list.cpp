#include "engine/core/engine_internal.h"

namespace rd {

// Only components that override a listed hook sit in its list, in creation order; a list changed
// while it is walked takes the change after the walk.

void Engine::HookList::add(Component* c) {
    if (iterating) {
        pendingAdds.push_back(c);
        return;
    }
    auto it = std::lower_bound(items.begin(), items.end(), c, [](Component* a, Component* b) {
        return (a ? a->serial() : 0) < b->serial();
    });
    // Entries removed (null) keep no serial, so the search above may land wrong: compact and search again.
    if (dirty) {
        compact();
        it = std::lower_bound(items.begin(), items.end(), c,
                              [](Component* a, Component* b) { return a->serial() < b->serial(); });
    }
    items.insert(it, c);
}

void Engine::HookList::dropDestroyed(const AddressSet& dead) {
    auto destroyed = [&](Component* c) { return dead.contains(c); };
    std::erase_if(pendingAdds, destroyed);
    if (iterating) {
        for (auto& e : items)
            if (destroyed(e)) {
                e = nullptr;
                dirty = true;
            }
        return;
    }
    std::erase_if(items, [&](Component* c) { return !c || destroyed(c); });
    dirty = false;
}

void Engine::HookList::compact() {
    std::erase(items, nullptr);
    dirty = false;
}

void Engine::HookList::finishIteration() {
    iterating = false;
    if (dirty) compact();
    auto adds = std::move(pendingAdds);
    pendingAdds.clear();
    for (Component* c : adds) add(c);
}

void Engine::addToHooks(Component& c) {
    for (HookBit b : kListedHooks)
        if (c.class_->overrides(b)) hooks_[hookSlot(b)]->add(&c);
}

void Engine::runHook(HookBit bit, void (Component::*fn)()) {
    HookList& list = *hooks_[hookSlot(bit)];
    list.iterating = true;
    size_t n = list.items.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list.items[i];
        if (!c || !c->started_ || !c->enabled_ || !c->object_->activeInHierarchy_) continue;
        detail::reportErrors(nullptr, c, {}, [&] { (c->*fn)(); });
    }
    list.finishIteration();
}

}  // namespace rd
