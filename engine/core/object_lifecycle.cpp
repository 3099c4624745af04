// Scenes, and objects and components from creation through activation to destruction.

#include "engine/core/engine_internal.h"

#include <nlohmann/json.hpp>

namespace rd {

// ---- scenes ----

const json& Scene::settings() const {
    // One shared empty object, so a scene without settings can still return a reference that stays
    // valid.
    static const json empty = json::object();
    return settings_ ? *settings_ : empty;
}

// Puts a new shared object in place of the old one instead of editing it, so another holder of the
// old pointer keeps what it had.
void Scene::setSettings(json s) { settings_ = std::make_shared<const json>(std::move(s)); }

// During a release, dead objects stay in roots_ until the outermost endRelease sweeps the list, so
// they are filtered out here.
std::vector<SceneObject*> Scene::roots() const {
    std::vector<SceneObject*> v;
    for (auto* o : roots_)
        if (!o->isDestroyed()) v.push_back(o);
    return v;
}

// The scene is held by unique_ptr, so the returned reference survives growth of scenes_. It
// becomes the active scene only if there is none.
Scene& Engine::createScene(std::string name, int buildIndex, std::string path) {
    auto s = std::make_unique<Scene>();
    s->name_ = std::move(name);
    s->buildIndex_ = buildIndex;
    s->path_ = std::move(path);
    s->handle_ = nextSceneHandle_++;
    Scene& ref = *s;
    scenes_.push_back(std::move(s));
    if (!activeScene_) activeScene_ = &ref;
    return ref;
}

void Engine::setActiveScene(Scene& scene) { activeScene_ = &scene; }

// Lists normal scenes only; the prototype and survivor scenes live in scenes_ too but are left
// out.
std::vector<Scene*> Engine::loadedScenes() const {
    std::vector<Scene*> v;
    for (auto& s : scenes_)
        if (s->kind_ == Scene::Kind::Normal && s->loaded_) v.push_back(s.get());
    return v;
}

// Made on first use and not set as the active scene. Its kind is what keeps its objects inactive:
// updateActive treats a prototype scene as not live, so no onCreate runs for them.
Scene& Engine::prototypes() {
    if (!prototypes_) {
        auto s = std::make_unique<Scene>();
        s->name_ = "Prototypes";
        s->kind_ = Scene::Kind::Prototypes;
        s->handle_ = nextSceneHandle_++;
        prototypes_ = s.get();
        scenes_.push_back(std::move(s));
    }
    return *prototypes_;
}

void Engine::unloadScene(Scene& scene) {
    // A copy, since the hooks run by destroyNow may change the scene's own list.
    auto roots = scene.roots_;
    // One release around the whole loop, so the shared lists are swept once for the scene and not
    // once per root.
    beginRelease();
    for (SceneObject* o : roots)
        if (o->alive_) destroyNow(*o);
    // The scene goes now, its list of roots with it, even when an outer destruction goes on.
    scene.roots_.clear();
    // releaseTree noted the address of this list for sweeping. If an outer release is still open,
    // its endRelease would otherwise walk a list that was freed with the scene.
    graveyard_->objectLists.erase(&scene.roots_);
    endRelease();
    scene.loaded_ = false;
    // These pointers are cleared before the scene is freed below.
    if (activeScene_ == &scene) activeScene_ = nullptr;
    if (survivors_ == &scene) survivors_ = nullptr;
    if (prototypes_ == &scene) prototypes_ = nullptr;
    std::erase_if(scenes_, [&](const std::unique_ptr<Scene>& s) { return s.get() == &scene; });
    // Falls back to the first normal scene in the list. If there is none, the active scene stays
    // null and createObject makes an "Untitled" one when needed.
    if (!activeScene_)
        for (auto& s : scenes_)
            if (s->kind_ == Scene::Kind::Normal) {
                activeScene_ = s.get();
                break;
            }
}

// Every object carries its own scene pointer, so moving a root means rewriting the whole tree
// below it.
void Engine::setSceneOf(SceneObject& o, Scene* s) {
    o.scene_ = s;
    for (Transform* c : o.transform_.children_) setSceneOf(c->object(), s);
}

// Acts on the topmost ancestor, so a call on a child keeps its whole tree. The root moves from its
// scene's list to the survivors' list, where unloading the old scene no longer reaches it.
void Engine::keepAcrossLoads(SceneObject& object) {
    SceneObject& root = object.transform_.root()->object();
    if (!survivors_) {
        auto s = std::make_unique<Scene>();
        s->name_ = "DontDestroyOnLoad";
        s->kind_ = Scene::Kind::Survivors;
        s->handle_ = nextSceneHandle_++;
        survivors_ = s.get();
        scenes_.push_back(std::move(s));
    }
    // Already moved by an earlier call; going on would only shift the root within the same list.
    if (root.scene_ == survivors_) return;
    if (root.scene_) std::erase(root.scene_->roots_, &root);
    survivors_->roots_.push_back(&root);
    setSceneOf(root, survivors_);
    root.keepAcrossLoads_ = true;
}

// ---- objects ----

void Engine::registerObject(SceneObject& o) {
    // The newest object has the highest serial, so adding at the end keeps both lists sorted by
    // serial. The binary searches in eraseBySerial, nameChanged and tagChanged depend on that
    // order.
    o.serial_ = nextSerial_++;
    byName_[o.name_].push_back(&o);
    byTag_[o.tag_].push_back(&o);
}

SceneObject& Engine::createObjectIn(Scene& scene, std::string name) {
    int id = nextId_++;
    auto obj = std::unique_ptr<SceneObject>(new SceneObject(*this, id, std::move(name)));
    SceneObject& o = *obj;
    objects_.emplace(id, std::move(obj));
    registerObject(o);
    o.scene_ = &scene;
    scene.roots_.push_back(&o);
    // Last, because it reads the scene set above. A root has no parent to hold it back, hence
    // true.
    updateActive(o, true);
    return o;
}

// Without a parent the object becomes a root of the active scene, which is created if missing.
// With one, it takes the parent's scene, whichever scene is active.
SceneObject& Engine::createObject(std::string name, SceneObject* parent) {
    if (!activeScene_) createScene("Untitled");
    if (!parent) return createObjectIn(*activeScene_, std::move(name));
    // Straight under the parent: never a root first, so building big trees stays linear.
    int id = nextId_++;
    auto obj = std::unique_ptr<SceneObject>(new SceneObject(*this, id, std::move(name)));
    SceneObject& o = *obj;
    objects_.emplace(id, std::move(obj));
    registerObject(o);
    o.scene_ = parent->scene_;
    o.transform_.parent_ = &parent->transform_;
    parent->transform_.children_.push_back(&o.transform_);
    // Under an inactive parent the new object starts inactive.
    updateActive(o, parent->activeInHierarchy_);
    return o;
}

namespace {
/// Removes o from a list kept in creation order. Found by binary search: the object renamed or
/// retagged while a file loads is the newest, at the end, so a load stays linear in its objects.
void eraseBySerial(std::vector<SceneObject*>& v, SceneObject& o, std::uint64_t serial,
                   std::uint64_t (*serialOf)(const SceneObject*)) {
    // With serials 4, 9, 12 and 9 wanted, the search stops at the second entry. If the entry found
    // is not o, the plain erase below scans the whole list.
    auto it = std::lower_bound(v.begin(), v.end(), serial,
                               [serialOf](SceneObject* a, std::uint64_t s) { return serialOf(a) < s; });
    if (it != v.end() && *it == &o)
        v.erase(it);
    else
        std::erase(v, &o);
}
}  // namespace

// Call it after name_ holds the new name, with the previous one in old. The object goes into the
// new list at the place its serial gives, so serial 5 lands between 3 and 8 and lookups still meet
// the oldest object first.
void Engine::nameChanged(SceneObject& o, const std::string& old) {
    eraseBySerial(byName_[old], o, o.serial_, [](const SceneObject* a) { return std::uint64_t(a->serial_); });
    auto& v = byName_[o.name_];
    v.insert(std::upper_bound(v.begin(), v.end(), &o,
                              [](SceneObject* a, SceneObject* b) { return a->serial_ < b->serial_; }),
             &o);
}

// Same steps as nameChanged, on the tag lists: tag_ must already hold the new tag.
void Engine::tagChanged(SceneObject& o, const std::string& old) {
    eraseBySerial(byTag_[old], o, o.serial_, [](const SceneObject* a) { return std::uint64_t(a->serial_); });
    auto& v = byTag_[o.tag_];
    v.insert(std::upper_bound(v.begin(), v.end(), &o,
                              [](SceneObject* a, SceneObject* b) { return a->serial_ < b->serial_; }),
             &o);
}

// Takes ownership and files the component under its class and each base class, which is what
// lookups by type read. Activation comes last, as onCreate and onEnable may run inside this call
// and need the owner, the id and the lists in place.
void Engine::attachComponent(SceneObject& o, std::unique_ptr<Component> c) {
    Component& ref = *c;
    ref.object_ = &o;
    ref.id_ = nextId_++;
    ref.serial_ = nextSerial_++;
    ref.alive_ = AliveToken::make();
    o.components_.push_back(std::move(c));
    ++o.componentsVersion_;
    for (const ClassInfo* t = ref.class_; t; t = t->base) byType_[t].push_back(&ref);
    componentActivation(ref, o.activeInHierarchy_);
}

// Brings a component in line with its object's state: onCreate once, at the first activation, then
// onEnable or onDisable whenever the wanted state differs from enabledCalled_. Calling it again
// with nothing changed does nothing. While a batch is open it returns at once, and endBatch calls
// it later.
void Engine::componentActivation(Component& c, bool objectActive) {
    if (batch_ > 0 || c.destroyPending_) return;
    if (objectActive && !c.created_) {
        // Set before the hook, so that a nested call made from onCreate does not create the
        // component twice.
        c.created_ = true;
        addToHooks(c);
        if (c.class_->overrides(HookCreate)) guarded(&c, [&] { c.onCreate(); });
        // onCreate may have switched the object off, so its state is read again before deciding on
        // onEnable.
        objectActive = c.object_->activeInHierarchy_;
    }
    bool want = objectActive && c.enabled_ && c.created_;
    if (want && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        if (c.class_->overrides(HookEnable)) guarded(&c, [&] { c.onEnable(); });
        // Only queued here; nothing in this method starts the component.
        if (!c.started_) pendingStart_.emplace_back(&c);
    } else if (!want && c.enabledCalled_) {
        c.enabledCalled_ = false;
        if (c.class_->overrides(HookDisable)) guarded(&c, [&] { c.onDisable(); });
    }
}

// A root counts as having an active parent, so only its own flag and its scene decide.
void Engine::hierarchyChanged(SceneObject& o) {
    Transform* p = o.transform_.parent();
    updateActive(o, p ? p->object().activeInHierarchy_ : true);
}

// Works out whether the object is live from its own flag, its parent, its scene and pending
// destruction, and passes the result down the tree. Component hooks run only where the value
// changes, but the children are visited either way, since something of their own may have changed.
void Engine::updateActive(SceneObject& o, bool parentActive) {
    bool sceneLive = o.scene_ && o.scene_->kind_ != Scene::Kind::Prototypes && o.scene_->loaded_;
    bool now = o.active_ && parentActive && sceneLive && !o.destroyPending_;
    if (now != o.activeInHierarchy_) {
        o.activeInHierarchy_ = now;
        // Routines and delayed calls are stopped before any onDisable runs.
        if (!now) objectDeactivated(o);
        // A hook may change the component list: walk by index.
        for (size_t i = 0; i < o.components_.size(); ++i) {
            Component* c = o.components_[i].get();
            if (c) componentActivation(*c, o.activeInHierarchy_);
            if (!o.alive_) return;
        }
    }
    // A copy, because hooks further down may reparent objects and change the child list.
    auto kids = o.transform_.children_;
    for (Transform* k : kids) updateActive(k->object(), o.activeInHierarchy_);
}

// Stopping routines and delayed calls is tied to the object going inactive; componentActivation
// does neither when just one component is disabled.
void Engine::objectDeactivated(SceneObject& o) {
    for (auto& c : o.components_) {
        if (!c) continue;
        if (c->routineCount_ > 0) stopRoutines(*c);
        cancelInvoke(*c);
    }
}

void Engine::endBatch(SceneObject& root) { endBatch(std::vector<SceneObject*>{&root}); }

// An inner call only lowers the count; the outermost one runs the activation that was held back.
// It first lists the trees parents first, then activates in that order.
void Engine::endBatch(const std::vector<SceneObject*>& roots) {
    if (--batch_ > 0) return;
    std::vector<SceneObject*> order;
    // Roots and children are pushed in reverse, so they come off the stack in their own order: a
    // root with children A and B, where A has child A1, gives root, A, A1, B.
    std::vector<SceneObject*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        auto& kids = o->transform_.children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->object());
    }
    // Hooks may destroy objects further along the list, so it is turned into handles that read as
    // none once their object is gone.
    std::vector<Ref<SceneObject>> refs(order.begin(), order.end());
    for (auto& r : refs) {
        SceneObject* o = r.get();
        // An inactive object is passed over; updateActive creates its components when it first
        // becomes active.
        if (!o || !o->activeInHierarchy_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            if (Component* c = o->components_[i].get()) componentActivation(*c, o->activeInHierarchy_);
            if (!r) break;
        }
    }
}

// ---- destruction ----

void Engine::destroy(SceneObject& object, float delay) {
    // Only queues the object; processDestroys does the work. The same object may be queued twice:
    // its handle reads as none after the first destruction, and the second entry is skipped.
    if (object.destroyPending_ || !object.alive_) return;
    if (delay > 0) {
        // Stores the due time, not the delay: at time 10 a delay of 2 is kept as 12.
        delayedDestroys_.emplace_back(clock_.time + delay, Ref<SceneObject>(&object));
        return;
    }
    destroyQueue_.emplace_back(&object);
}

void Engine::destroy(Component& component) {
    if (component.destroyPending_) return;
    componentDestroyQueue_.emplace_back(&component);
}

// Calls onDisable only if the enabled state had been reached. The flag is cleared first, so the
// hook runs once even if it leads back here.
void Engine::disableForDestroy(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    if (c.class_->overrides(HookDisable)) guarded(&c, [&] { c.onDisable(); });
}

// Marks a component as dead and notes which shared lists mention it, without touching those lists.
// They are swept together in endRelease, so this must run between beginRelease and endRelease.
void Engine::retire(Component& c) {
    Graveyard& g = *graveyard_;
    // Hook lists need a sweep only if some dead component overrides a listed hook; once set, the
    // flag stays on until the release ends.
    for (HookBit b : kListedHooks) g.hookLists = g.hookLists || c.class_->overrides(b);
    for (const ClassInfo* t = c.class_; t; t = t->base) g.typeLists.insert(&byType_[t]);
    if (c.routineCount_ > 0) stopRoutines(c);
    // Its delayed calls hold a handle to it, which reads as none from here on.
    c.alive_.reset();
    g.dead.push_back(&c);
}

// Releases nest. Each call needs a matching endRelease, and only the last of those sweeps and
// frees.
void Engine::beginRelease() { ++graveyard_->depth; }

// Sweeps every noted list once against the set of dead addresses, then frees the memory. A
// thousand dead objects with one tag cost a single pass over that tag's list instead of a thousand
// erases.
void Engine::endRelease() {
    Graveyard& g = *graveyard_;
    if (--g.depth > 0) return;
    // Everything in g.dead is still allocated (held below until the end), so no live entry can
    // share an address with a dead one.
    if (!g.dead.empty()) {
        // A reference to the set that the next line fills, not a copy of its old content.
        const AddressSet& dead = g.deadSet;
        g.deadSet.assign(g.dead);
        for (auto* v : g.objectLists) std::erase_if(*v, [&](SceneObject* o) { return dead.contains(o); });
        for (auto* v : g.childLists) std::erase_if(*v, [&](Transform* t) { return dead.contains(t); });
        for (auto* v : g.typeLists) std::erase_if(*v, [&](Component* c) { return dead.contains(c); });
        if (g.hookLists)
            for (auto& h : hooks_) h->dropDestroyed(dead);
        g.deadSet.clear();
        // After a very large release the buffer is given back by swapping with an empty vector; a
        // smaller one is kept for the next release.
        if (g.dead.capacity() > 4096)
            std::vector<const void*>().swap(g.dead);
        else
            g.dead.clear();
    }
    g.objectLists.clear();
    g.childLists.clear();
    g.typeLists.clear();
    g.hookLists = false;
    // Freed last: the compaction above still reads them.
    auto components = std::move(g.components);
    auto objects = std::move(g.objects);
    g.components.clear();
    g.objects.clear();
}

// Retires every component and object of the tree and moves the objects from objects_ to the
// graveyard. No hooks run here; destroyNow has run them before. It needs an open release, which
// keeps the memory until the shared lists are swept.
void Engine::releaseTree(SceneObject& root) {
    // The tree as it is now: its hooks may have moved objects in or out.
    std::vector<SceneObject*> order;
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Already released, perhaps by a nested destruction, so it must not be retired again.
        if (!o->alive_) continue;
        order.push_back(o);
        for (Transform* k : o->transform_.children_) stack.push_back(&k->object());
    }
    Graveyard& g = *graveyard_;
    for (SceneObject* o : order) {
        for (auto& c : o->components_)
            if (c) retire(*c);
        g.objectLists.insert(&byName_[o->name_]);
        g.objectLists.insert(&byTag_[o->tag_]);
        o->alive_.reset();
        g.dead.push_back(o);
        // Child lists hold Transform pointers, so the transform's address goes into the dead set
        // beside its object's.
        g.dead.push_back(&o->transform_);
    }
    // Only the root is mentioned by something outside the tree: its parent's child list or its
    // scene's roots. The child lists inside the tree are simply cleared below.
    if (Transform* parent = root.transform_.parent_)
        g.childLists.insert(&parent->children_);
    else if (root.scene_)
        g.objectLists.insert(&root.scene_->roots_);
    for (SceneObject* o : order) {
        o->transform_.children_.clear();
        auto it = objects_.find(o->id_);
        if (it == objects_.end()) continue;
        g.objects.push_back(std::move(it->second));
        objects_.erase(it);
    }
}

// Destroys a whole tree at once, in a fixed order: mark everything pending, tell the services,
// disable the components, stop routines and delayed calls, run onDestroy, then release. Each stage
// covers the whole tree before the next starts, so in onDestroy the other objects of the tree are
// still allocated.
void Engine::destroyNow(SceneObject& root) {
    // Hooks may destroy this same root in a nested call; the handle shows that below, and the
    // release is then skipped.
    Ref<SceneObject> keep(&root);
    std::vector<SceneObject*> order;
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        for (auto it = o->transform_.children_.rbegin(); it != o->transform_.children_.rend(); ++it)
            stack.push_back(&(*it)->object());
    }
    // Marked before any hook runs, so lookups skip these objects and destroy ignores further
    // requests for them.
    for (SceneObject* o : order) o->destroyPending_ = true;
    for (auto* s : serviceOrder_)
        for (SceneObject* o : order) s->objectDestroyed(*o);
    for (SceneObject* o : order) {
        o->activeInHierarchy_ = false;
        for (auto& c : o->components_)
            if (c) disableForDestroy(*c);
    }
    // The tree's routines and delayed calls stop in one pass over each list, not one per component.
    for (auto& r : routines_)
        if (!r->finished && r->ownerRef && r->owner->object_->destroyPending_) {
            // Also lowers the owner's count, so that retire does not scan for routines already
            // ended here.
            r->finished = true;
            --r->owner->routineCount_;
        }
    for (auto& e : invokes_)
        if (Component* c = e.owner.get(); c && c->object_->destroyPending_) e.cancelled = true;
    for (SceneObject* o : order)
        for (auto& c : o->components_)
            if (c && c->created_ && c->class_->overrides(HookDestroy))
                guarded(c.get(), [&] { c->onDestroy(); });
    if (!keep) return;
    beginRelease();
    releaseTree(root);
    endRelease();
}

// Carries out the queued destructions: due delayed ones join the queue, then each pass handles
// components before objects. One release spans it all, so lists are swept and memory freed once at
// the end. Whatever is still queued after 16 passes waits for the next call.
void Engine::processDestroys() {
    beginRelease();
    for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
        // The object is already gone, so its timer is dropped.
        if (!it->second) {
            it = delayedDestroys_.erase(it);
        } else if (clock_.time >= it->first - 1e-5) {
            // The small tolerance absorbs rounding in the summed clock: an object due at 12 goes
            // at 11.999995 instead of waiting for another call.
            destroyQueue_.push_back(it->second);
            it = delayedDestroys_.erase(it);
        } else {
            ++it;
        }
    }
    // Hooks run here may destroy more; a bounded number of passes settles it.
    for (int pass = 0; pass < 16 && (!destroyQueue_.empty() || !componentDestroyQueue_.empty()); ++pass) {
        // The queue is moved out first, so requests made by hooks collect in the emptied member
        // and are handled in the next pass.
        auto comps = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c || c->destroyPending_) continue;
            c->destroyPending_ = true;
            disableForDestroy(*c);
            if (c->created_ && c->class_->overrides(HookDestroy)) guarded(c, [&] { c->onDestroy(); });
            // onDestroy may have released the component through a nested destruction; then there
            // is nothing left to retire.
            if (!r) continue;
            SceneObject& o = c->object();
            retire(*c);
            auto it = std::find_if(o.components_.begin(), o.components_.end(),
                                   [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
            if (it != o.components_.end()) {
                // The graveyard takes ownership, so the component stays allocated until endRelease
                // has swept its address from the shared lists.
                graveyard_->components.push_back(std::move(*it));
                o.components_.erase(it);
                ++o.componentsVersion_;
            }
        }
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : objs)
            if (SceneObject* o = r.get()) destroyNow(*o);
    }
    endRelease();
}

}  // namespace rd
