/*
 * Fills a pool with inactive copies of each item's template on the first frame, then lends them
 * out by tag. No explicit return exists: a copy counts as free again once it is inactive, so
 * callers give it back by deactivating it. Initial filling and later growth share one copying
 * routine, which records each copy in the pool's list.
 */
#include "game_state/ObjectPooler.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"

void ObjectPoolItem::describe(rd::Describe<ObjectPoolItem>& d) {
    d.field("amountToPool", &ObjectPoolItem::amountToPool, rd::Range{0, kMaxAmountToPool})
        .field("objectToPool", &ObjectPoolItem::objectToPool)
        .field("shouldExpand", &ObjectPoolItem::shouldExpand);
}

void ObjectPooler::describe(rd::Describe<ObjectPooler>& d) {
    d.field("pooledObjects", &ObjectPooler::pooledObjects)
        .field("itemsToPool", &ObjectPooler::itemsToPool)
        .staticField("SharedInstance", &ObjectPooler::SharedInstance)
        .op("GetPooledObject", &ObjectPooler::GetPooledObject);
}

void ObjectPooler::onCreate() { SharedInstance = rd::Ref<ObjectPooler>(this); }

rd::SceneObject* ObjectPooler::makeCopy(const ObjectPoolItem& item) {
    rd::SceneObject* proto = item.objectToPool.get();
    if (!proto) return nullptr;
    rd::Engine& e = object().engine();
    rd::SceneObject& copy =
        e.instantiate(*proto, proto->transform().localPosition(), proto->transform().localRotation());
    // Deactivated before it is listed, since an active copy would count as in use.
    copy.setActive(false);
    pooledObjects.emplace_back(&copy);
    return &copy;
}

void ObjectPooler::onFirstFrame() {
    pooledObjects.clear();
    int made = 0;
    bool cut = false;
    for (size_t n = 0; n < itemsToPool.size(); ++n) {
        const ObjectPoolItem& item = itemsToPool[n];
        // A forgotten template would otherwise show only as a pool that never hands out that tag.
        if (!item.objectToPool.get()) {
            rd::Log::error(object().path() + " (ObjectPooler): itemsToPool[" + std::to_string(n) +
                           "] has no objectToPool; nothing is pooled for it");
            continue;
        }
        // With 15000 made and 10000 asked for, this gives the 5000 left of 20000; later items get
        // 0.
        const int amount = std::min(item.amountToPool, ObjectPoolItem::kMaxPooledCopies - made);
        if (amount < item.amountToPool && !cut) {
            cut = true;
            rd::Log::error(object().path() + " (ObjectPooler): itemsToPool asks for more than " +
                           std::to_string(ObjectPoolItem::kMaxPooledCopies) + " copies; itemsToPool[" +
                           std::to_string(n) + "] and the items after it are cut short");
        }
        for (int i = 0; i < amount; ++i) makeCopy(item);
        // A negative amount makes no copies and must not lower the total, which would loosen the
        // cap.
        made += std::max(amount, 0);
    }
}

rd::SceneObject* ObjectPooler::GetPooledObject(const std::string& tag) {
    for (auto& ref : pooledObjects) {
        rd::SceneObject* o = ref.get();
        // References that no longer resolve are skipped, and the first free match in list order
        // wins.
        if (o && !o->activeInHierarchy() && o->tag() == tag) return o;
    }
    for (const ObjectPoolItem& item : itemsToPool) {
        rd::SceneObject* proto = item.objectToPool.get();
        // Items with the right tag that may not expand are passed over. The new copy joins the
        // pool, so later calls can reuse it.
        if (proto && proto->tag() == tag && item.shouldExpand) return makeCopy(item);
    }
    return nullptr;
}
