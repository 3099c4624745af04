// Finding objects by name, path, tag and component type; layer names.

#include "engine/core/engine_internal.h"

namespace rd {

// Starts from the objects that bear the last segment's name and climbs, instead of searching the
// tree downwards. "/world//gate" is rooted with the segments world and gate: active objects named
// gate are tried oldest first, and one matches if its parent is named world and has no parent
// itself. Without the leading slash the chain may begin at any depth.
SceneObject* Engine::find(std::string_view path) const {
    bool rooted = !path.empty() && path.front() == '/';
    if (rooted) path.remove_prefix(1);
    std::vector<std::string_view> segs;
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        // The end of the path counts as a slash; start then becomes size + 1, which ends the loop.
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) segs.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (segs.empty()) return nullptr;
    auto it = byName_.find(segs.back());
    if (it == byName_.end()) return nullptr;
    for (SceneObject* o : it->second) {
        if (!o->activeInHierarchy_ || o->destroyPending_) continue;
        const Transform* t = &o->transform_;
        bool ok = true;
        // Runs from the second-last segment down to the first, moving t up one parent each time.
        // With a single segment it does not run, and t stays on the candidate itself.
        for (size_t i = segs.size() - 1; i-- > 0;) {
            t = t->parent();
            if (!t || t->object().name() != segs[i]) {
                ok = false;
                break;
            }
        }
        if (ok && rooted && t->parent()) ok = false;
        if (ok) return o;
    }
    return nullptr;
}

// Walks down from the scene roots and, unlike find, does not ask whether the root is active.
// "a/b/c" splits into the root name "a" and the rest "b/c", which the root's transform resolves. A
// root with the right name but without the rest does not end the search; the next one is tried.
SceneObject* Engine::findByPath(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (auto& s : scenes_) {
        if (s->kind_ == Scene::Kind::Prototypes || !s->loaded_) continue;
        for (SceneObject* r : s->roots_) {
            if (r->name_ != first || r->isDestroyed()) continue;
            if (rest.empty()) return r;
            if (Transform* t = r->transform_.find(rest)) return &t->object();
        }
    }
    return nullptr;
}

// The list is in creation order, so the oldest active object with the tag wins.
SceneObject* Engine::findWithTag(std::string_view tag) const {
    auto it = byTag_.find(tag);
    if (it == byTag_.end()) return nullptr;
    for (SceneObject* o : it->second)
        if (o->activeInHierarchy_ && !o->destroyPending_) return o;
    return nullptr;
}

std::vector<SceneObject*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> v;
    auto it = byTag_.find(tag);
    if (it == byTag_.end()) return v;
    v.reserve(it->second.size());  // asked every frame: one allocation, not one per doubling
    for (SceneObject* o : it->second)
        if (o->activeInHierarchy_ && !o->destroyPending_) v.push_back(o);
    return v;
}

SceneObject& Engine::requireWithTag(std::string_view tag) const {
    SceneObject* o = findWithTag(tag);
    if (!o) throw SetupError("no active object tagged \"" + std::string(tag) + "\"");
    return *o;
}

SceneObject& Engine::require(std::string_view path) const {
    SceneObject* o = find(path);
    if (!o) throw SetupError("no active object named \"" + std::string(path) + "\"");
    return *o;
}

// attachComponent files a component under its class and every base class, so asking for a base
// type also finds derived components. The object must be active, but the component may be
// disabled.
Component* Engine::findFirst(const ClassInfo& type) const {
    auto it = byType_.find(&type);
    if (it == byType_.end()) return nullptr;
    for (Component* c : it->second)
        if (c->object_->activeInHierarchy_ && !c->destroyPending_ && !c->object_->destroyPending_) return c;
    return nullptr;
}

// Copies the list unfiltered: components on inactive objects are included, and the caller's copy
// does not follow later changes.
std::vector<Component*> Engine::allOfType(const ClassInfo& type) const {
    auto it = byType_.find(&type);
    return it == byType_.end() ? std::vector<Component*>{} : it->second;
}

std::vector<Component*> Engine::allOfTypeSince(const ClassInfo& type, int afterId) const {
    auto it = byType_.find(&type);
    if (it == byType_.end()) return {};
    // Ids are given out in the order components are attached, which is the list's order.
    const std::vector<Component*>& v = it->second;
    // Finds the first id above afterId by binary search: with ids 3, 7, 9 and afterId 7 the result
    // holds only 9.
    auto first = std::upper_bound(v.begin(), v.end(), afterId,
                                  [](int id, const Component* c) { return id < c->instanceId(); });
    return {first, v.end()};
}

const std::string& Engine::layerName(int layer) const {
    // Gives an out-of-range layer something lasting to return by reference.
    static const std::string none;
    return layer >= 0 && layer < 32 ? layers_[layer] : none;
}
// The lowest layer wins when two share a name. Unnamed layers are skipped, so a blank name gives
// -1 and not the first free layer.
int Engine::layerIndex(std::string_view name) const {
    for (int i = 0; i < 32; ++i)
        if (!layers_[i].empty() && layers_[i] == name) return i;
    return -1;
}
// A layer outside 0 to 31 is ignored without an error.
void Engine::setLayerName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) layers_[layer] = std::move(name);
}

}  // namespace rd
