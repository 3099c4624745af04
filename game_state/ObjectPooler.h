#pragma once
// Ready-made inactive copies of templates (projectiles, effects, enemies), asked for by tag, so
// that play never creates or destroys them. A copy is free while it is not active in the scene.
#include <string>
#include <vector>

#include "engine/scene.h"

struct ObjectPoolItem {
    RD_RECORD(ObjectPoolItem)
    /// The most copies one item may ask for in data: far above what a scene needs, far below
    /// what would exhaust memory.
    static constexpr int kMaxAmountToPool = 10000;
    /// The most copies one pool makes at activation, whatever the length of its list.
    static constexpr int kMaxPooledCopies = 2 * kMaxAmountToPool;
    int amountToPool = 0;
    rd::TemplateRef objectToPool;
    bool shouldExpand = false;
};

class ObjectPooler : public rd::Component {
    RD_COMPONENT(ObjectPooler)
public:
    std::vector<rd::Ref<rd::SceneObject>> pooledObjects;
    /// The pool callers use: the most recently created pool component.
    static inline rd::Ref<ObjectPooler> SharedInstance;
    std::vector<ObjectPoolItem> itemsToPool;

    /// An inactive copy whose tag equals `tag`, or nullptr when none is free and no item of
    /// that tag may expand. The caller activates and places it.
    rd::SceneObject* GetPooledObject(const std::string& tag);

    void onCreate() override;
    void onFirstFrame() override;

private:
    rd::SceneObject* makeCopy(const ObjectPoolItem& item);
};
