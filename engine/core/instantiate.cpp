// Copying an object tree with its component field values.

#include "engine/core/engine_internal.h"

namespace rd {

// Copies one object and, recursively, its children. It only creates the components and records
// them in comps; their field values are left to copyTree(). ctx.remap gathers source-to-copy pairs
// for objects and components.
SceneObject& Engine::cloneTree(const SceneObject& src, Transform* parent, CopyContext& ctx,
                               std::vector<std::pair<Component*, const Component*>>& comps) {
    // Children follow their parent's scene; only the root of the copy, which has no parent yet,
    // uses the active scene or a new one.
    Scene* scene = parent ? parent->object().scene_ : activeScene_;
    if (!scene) scene = &createScene("Untitled");
    SceneObject& o = createObjectIn(*scene, src.name_);
    ctx.remap[&src] = &o;
    o.tag_ = "Untagged";
    o.setTag(src.tag_);
    o.layer_ = src.layer_;
    o.active_ = src.active_;
    // Created active: an inactive source's copy must not stay counted as active.
    hierarchyChanged(o);
    o.transform_.localPosition_ = src.transform_.localPosition_;
    o.transform_.localRotation_ = src.transform_.localRotation_;
    o.transform_.localScale_ = src.transform_.localScale_;
    o.transform_.changed();
    // The local values are already set, and false keeps them, so a child sits relative to its new
    // parent as the source does to its own.
    if (parent) o.transform_.setParent(parent, false);
    for (auto& c : src.components_) {
        // Components already marked for destruction are not carried into the copy.
        if (!c || c->destroyPending_) continue;
        Component& copy = o.addComponent(*c->class_);
        copy.enabled_ = c->enabled_;
        ctx.remap[c.get()] = &copy;
        comps.emplace_back(&copy, c.get());
    }
    for (Transform* k : src.transform_.children_) cloneTree(k->object(), &o.transform_, ctx, comps);
    return o;
}

// Builds the tree, fills in the fields, then lets place() position the root, all inside one batch
// that endBatch() closes.
SceneObject& Engine::copyTree(const SceneObject& source, const std::function<void(SceneObject&)>& place) {
    beginBatch();
    SceneObject* root = nullptr;
    try {
        CopyContext ctx;
        std::vector<std::pair<Component*, const Component*>> comps;
        root = &cloneTree(source, nullptr, ctx, comps);
        // Fields are copied once the whole tree exists, so references inside it find their copies.
        for (auto& [dst, src] : comps)
            for (auto& f : dst->class_->fields)
                f.copy(static_cast<Component*>(dst), static_cast<const Component*>(src), ctx);
        place(*root);
    } catch (...) {
        // Only the batch count is undone before the error goes on to the caller; endBatch() is not
        // run for a copy that failed.
        --batch_;
        throw;
    }
    endBatch(*root);
    return *root;
}

SceneObject& Engine::instantiate(const SceneObject& source, Transform* parent, bool keepWorld) {
    return copyTree(source, [&](SceneObject& root) {
        if (parent) root.transform_.setParent(parent, keepWorld);
    });
}

SceneObject& Engine::instantiate(const SceneObject& source) { return instantiate(source, nullptr, false); }

SceneObject& Engine::instantiate(const SceneObject& source, const glm::vec3& position,
                                 const glm::quat& rotation) {
    return copyTree(source, [&](SceneObject& root) {
        // The root has no parent here, so these local values are also its place in the world. The
        // rotation is normalised because the caller's quaternion may not have unit length.
        root.transform_.localPosition_ = position;
        root.transform_.localRotation_ = glm::normalize(rotation);
        root.transform_.changed();
    });
}

}  // namespace rd
