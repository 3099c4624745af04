#include "engine/engine.h"

#include <algorithm>
#include <cstdlib>

namespace rd {

namespace {
Engine* g_current = nullptr;

const char* kDefaultLayers[32] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};

std::filesystem::path defaultAssetsDir() {
    if (const char* env = std::getenv("REDOUBT_ASSETS"); env && *env) return env;
    std::error_code ec;
    if (std::filesystem::is_directory("assets", ec)) return std::filesystem::absolute("assets", ec);
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
            if (std::filesystem::is_directory(dir / "assets", ec)) return dir / "assets";
    }
    return "assets";
}

std::filesystem::path defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "redoubt";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h) / ".local/share/redoubt";
    return std::filesystem::temp_directory_path() / "redoubt";
}
}  // namespace

struct Engine::HookList {
    std::vector<Component*> items;  // sorted by serial; null entries are removed components
    std::vector<Component*> pendingAdds;
    bool iterating = false;
    bool dirty = false;

    void add(Component* c) {
        if (iterating) {
            pendingAdds.push_back(c);
            return;
        }
        auto it = std::lower_bound(items.begin(), items.end(), c, [](Component* a, Component* b) {
            return (a ? a->serial() : 0) < b->serial();
        });
        // Entries removed (null) keep no serial; fall back to a linear insert near the end.
        if (dirty) {
            compact();
            it = std::lower_bound(items.begin(), items.end(), c,
                                  [](Component* a, Component* b) { return a->serial() < b->serial(); });
        }
        items.insert(it, c);
    }
    void remove(Component* c) {
        for (auto& e : items)
            if (e == c) {
                e = nullptr;
                dirty = true;
            }
        std::erase(pendingAdds, c);
    }
    void compact() {
        std::erase(items, nullptr);
        dirty = false;
    }
    void finishIteration() {
        iterating = false;
        if (dirty) compact();
        auto adds = std::move(pendingAdds);
        pendingAdds.clear();
        for (Component* c : adds) add(c);
    }
};

struct Engine::RoutineEntry {
    RoutineId id;
    Routine::Handle handle;
    Component* owner = nullptr;
    Ref<Component> ownerRef;
    int nameId = -1;
    bool running = false;
    bool finished = false;
};

struct Engine::InvokeEntry {
    Ref<Component> owner;
    const OperationInfo* op = nullptr;
    double due = 0;
    long frame = 0;
    bool cancelled = false;
};

static constexpr HookBit kListedHooks[] = {HookFrame, HookPhysicsStep, HookLateFrame};
static int hookSlot(HookBit b) {
    switch (b) {
        case HookFrame:
            return 0;
        case HookPhysicsStep:
            return 1;
        case HookLateFrame:
            return 2;
        default:
            return -1;
    }
}

Engine::Engine(EngineConfig config) : config_(std::move(config)), logger_(std::make_unique<EngineLogger>()) {
    if (config_.assetsDir.empty()) config_.assetsDir = defaultAssetsDir();
    if (config_.dataDir.empty()) config_.dataDir = defaultDataDir();
    logger_->setStderr(config_.logToStderr);
    assets_.setRoot(config_.assetsDir);
    rng_.seed(config_.seed);
    for (int i = 0; i < 32; ++i) layers_[i] = kDefaultLayers[i] ? kDefaultLayers[i] : "";
    for (size_t i = 0; i < std::size(kListedHooks); ++i) hooks_.push_back(std::make_unique<HookList>());
    previous_ = g_current;
    g_current = this;
}

Engine::~Engine() {
    shutdown();
    g_current = previous_;
}

void Engine::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Scenes first, so that components can still reach the services in their last hooks.
    for (auto& s : std::vector<Scene*>([&] {
             std::vector<Scene*> v;
             for (auto& sc : scenes_) v.push_back(sc.get());
             return v;
         }()))
        unloadScene(*s);
    for (auto& r : routines_)
        if (r->handle) r->handle.destroy();
    routines_.clear();
    routineById_.clear();
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) {
        for (auto& [type, s] : services_)
            if (s.get() == *it) {
                s.reset();
                break;
            }
    }
    services_.clear();
    serviceOrder_.clear();
}

Engine& Engine::current() {
    if (!g_current) throw SetupError("no engine is running");
    return *g_current;
}
Engine* Engine::currentOrNull() { return g_current; }

void Engine::addService(std::type_index type, std::unique_ptr<EngineService> s) {
    EngineService* p = s.get();
    services_.emplace(type, std::move(s));
    serviceOrder_.push_back(p);
    std::stable_sort(serviceOrder_.begin(), serviceOrder_.end(),
                     [](EngineService* a, EngineService* b) { return a->order() < b->order(); });
}

// ---- type registry and assets ----

void TypeRegistry::add(const ClassInfo& info) { types_[info.name] = &info; }
const ClassInfo* TypeRegistry::find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second;
}
std::vector<const ClassInfo*> TypeRegistry::all() const {
    std::vector<const ClassInfo*> v;
    for (auto& [n, c] : types_) v.push_back(c);
    return v;
}

std::shared_ptr<void> AssetCache::load(std::string_view path, const std::type_info& type) {
    auto key = std::make_pair(std::type_index(type), std::string(path));
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    auto lit = loaders_.find(type);
    if (lit == loaders_.end()) {
        Log::error("no loader for asset \"" + std::string(path) + "\"");
        return nullptr;
    }
    std::filesystem::path rel(path);
    if (rel.is_absolute() || std::any_of(rel.begin(), rel.end(), [](const auto& p) { return p == ".."; })) {
        Log::error("asset path \"" + std::string(path) + "\" leaves the assets folder");
        return nullptr;
    }
    std::shared_ptr<void> a;
    try {
        a = lit->second(root_ / rel, path);
    } catch (const std::exception& e) {
        Log::error("asset \"" + std::string(path) + "\": " + e.what());
    }
    if (a) cache_[key] = a;
    return a;
}

// ---- scenes ----

std::vector<SceneObject*> Scene::roots() const {
    std::vector<SceneObject*> v;
    for (auto* o : roots_)
        if (!o->isDestroyed()) v.push_back(o);
    return v;
}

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

std::vector<Scene*> Engine::loadedScenes() const {
    std::vector<Scene*> v;
    for (auto& s : scenes_)
        if (s->kind_ == Scene::Kind::Normal && s->loaded_) v.push_back(s.get());
    return v;
}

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
    auto roots = scene.roots_;
    for (SceneObject* o : roots)
        if (o->alive_) destroyNow(*o);
    scene.loaded_ = false;
    if (activeScene_ == &scene) activeScene_ = nullptr;
    if (survivors_ == &scene) survivors_ = nullptr;
    if (prototypes_ == &scene) prototypes_ = nullptr;
    std::erase_if(scenes_, [&](const std::unique_ptr<Scene>& s) { return s.get() == &scene; });
    if (!activeScene_)
        for (auto& s : scenes_)
            if (s->kind_ == Scene::Kind::Normal) {
                activeScene_ = s.get();
                break;
            }
}

void Engine::setSceneOf(SceneObject& o, Scene* s) {
    o.scene_ = s;
    for (Transform* c : o.transform_.children_) setSceneOf(c->object(), s);
}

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
    if (root.scene_ == survivors_) return;
    if (root.scene_) std::erase(root.scene_->roots_, &root);
    survivors_->roots_.push_back(&root);
    setSceneOf(root, survivors_);
    root.keepAcrossLoads_ = true;
}

// ---- objects ----

void Engine::registerObject(SceneObject& o) {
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
    updateActive(o, true);
    return o;
}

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
    updateActive(o, parent->activeInHierarchy_);
    return o;
}

namespace {
/// Removes o from a list kept in creation order. Found by binary search: the object renamed or
/// retagged while a file loads is the newest, at the end, so a load stays linear in its objects.
void eraseBySerial(std::vector<SceneObject*>& v, SceneObject& o, std::uint64_t serial,
                   std::uint64_t (*serialOf)(const SceneObject*)) {
    auto it = std::lower_bound(v.begin(), v.end(), serial,
                               [serialOf](SceneObject* a, std::uint64_t s) { return serialOf(a) < s; });
    if (it != v.end() && *it == &o)
        v.erase(it);
    else
        std::erase(v, &o);
}
}  // namespace

void Engine::nameChanged(SceneObject& o, const std::string& old) {
    eraseBySerial(byName_[old], o, o.serial_, [](const SceneObject* a) { return std::uint64_t(a->serial_); });
    auto& v = byName_[o.name_];
    v.insert(std::upper_bound(v.begin(), v.end(), &o,
                              [](SceneObject* a, SceneObject* b) { return a->serial_ < b->serial_; }),
             &o);
}

void Engine::tagChanged(SceneObject& o, const std::string& old) {
    eraseBySerial(byTag_[old], o, o.serial_, [](const SceneObject* a) { return std::uint64_t(a->serial_); });
    auto& v = byTag_[o.tag_];
    v.insert(std::upper_bound(v.begin(), v.end(), &o,
                              [](SceneObject* a, SceneObject* b) { return a->serial_ < b->serial_; }),
             &o);
}

void Engine::attachComponent(SceneObject& o, std::unique_ptr<Component> c) {
    Component& ref = *c;
    ref.object_ = &o;
    ref.id_ = nextId_++;
    ref.serial_ = nextSerial_++;
    ref.alive_ = std::make_shared<int>(0);
    o.components_.push_back(std::move(c));
    for (const ClassInfo* t = ref.class_; t; t = t->base) byType_[t].push_back(&ref);
    componentActivation(ref, o.activeInHierarchy_);
}

void Engine::addToHooks(Component& c) {
    for (HookBit b : kListedHooks)
        if (c.class_->overrides(b)) hooks_[hookSlot(b)]->add(&c);
}

void Engine::componentActivation(Component& c, bool objectActive) {
    if (batch_ > 0 || c.destroyPending_) return;
    if (objectActive && !c.created_) {
        c.created_ = true;
        addToHooks(c);
        if (c.class_->overrides(HookCreate)) guarded(&c, [&] { c.onCreate(); });
        objectActive = c.object_->activeInHierarchy_;
    }
    bool want = objectActive && c.enabled_ && c.created_;
    if (want && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        if (c.class_->overrides(HookEnable)) guarded(&c, [&] { c.onEnable(); });
        if (!c.started_) pendingStart_.emplace_back(&c);
    } else if (!want && c.enabledCalled_) {
        c.enabledCalled_ = false;
        if (c.class_->overrides(HookDisable)) guarded(&c, [&] { c.onDisable(); });
    }
}

void Engine::hierarchyChanged(SceneObject& o) {
    Transform* p = o.transform_.parent();
    updateActive(o, p ? p->object().activeInHierarchy_ : true);
}

void Engine::updateActive(SceneObject& o, bool parentActive) {
    bool sceneLive = o.scene_ && o.scene_->kind_ != Scene::Kind::Prototypes && o.scene_->loaded_;
    bool now = o.active_ && parentActive && sceneLive && !o.destroyPending_;
    if (now != o.activeInHierarchy_) {
        o.activeInHierarchy_ = now;
        if (!now) objectDeactivated(o);
        // A hook may change the component list: walk by index.
        for (size_t i = 0; i < o.components_.size(); ++i) {
            Component* c = o.components_[i].get();
            if (c) componentActivation(*c, o.activeInHierarchy_);
            if (!o.alive_) return;
        }
    }
    auto kids = o.transform_.children_;
    for (Transform* k : kids) updateActive(k->object(), o.activeInHierarchy_);
}

void Engine::objectDeactivated(SceneObject& o) {
    for (auto& c : o.components_) {
        if (!c) continue;
        if (c->routineCount_ > 0) stopRoutines(*c);
        cancelInvoke(*c);
    }
}

void Engine::endBatch(SceneObject& root) { endBatch(std::vector<SceneObject*>{&root}); }

void Engine::endBatch(const std::vector<SceneObject*>& roots) {
    if (--batch_ > 0) return;
    std::vector<SceneObject*> order;
    std::vector<SceneObject*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        auto& kids = o->transform_.children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->object());
    }
    std::vector<Ref<SceneObject>> refs(order.begin(), order.end());
    for (auto& r : refs) {
        SceneObject* o = r.get();
        if (!o || !o->activeInHierarchy_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            if (Component* c = o->components_[i].get()) componentActivation(*c, o->activeInHierarchy_);
            if (!r) break;
        }
    }
}

SceneObject& Engine::cloneTree(const SceneObject& src, Transform* parent, CopyContext& ctx,
                               std::vector<std::pair<Component*, const Component*>>& comps) {
    Scene* scene = parent ? parent->object().scene_ : activeScene_;
    if (!scene) scene = &createScene("Untitled");
    SceneObject& o = createObjectIn(*scene, src.name_);
    ctx.remap[&src] = &o;
    o.tag_ = "Untagged";
    o.setTag(src.tag_);
    o.layer_ = src.layer_;
    o.active_ = src.active_;
    o.transform_.localPosition_ = src.transform_.localPosition_;
    o.transform_.localRotation_ = src.transform_.localRotation_;
    o.transform_.localScale_ = src.transform_.localScale_;
    if (parent) o.transform_.setParent(parent, false);
    for (auto& c : src.components_) {
        if (!c || c->destroyPending_) continue;
        Component& copy = o.addComponent(*c->class_);
        copy.enabled_ = c->enabled_;
        ctx.remap[c.get()] = &copy;
        comps.emplace_back(&copy, c.get());
    }
    for (Transform* k : src.transform_.children_) cloneTree(k->object(), &o.transform_, ctx, comps);
    return o;
}

SceneObject& Engine::instantiate(const SceneObject& source, Transform* parent, bool keepWorld) {
    beginBatch();
    CopyContext ctx;
    std::vector<std::pair<Component*, const Component*>> comps;
    SceneObject* root = nullptr;
    try {
        root = &cloneTree(source, nullptr, ctx, comps);
        for (auto& [dst, src] : comps)
            for (auto& f : dst->class_->fields)
                f.copy(static_cast<Component*>(dst), static_cast<const Component*>(src), ctx);
        if (parent) root->transform_.setParent(parent, keepWorld);
    } catch (...) {
        --batch_;
        throw;
    }
    endBatch(*root);
    return *root;
}

SceneObject& Engine::instantiate(const SceneObject& source) { return instantiate(source, nullptr, false); }

SceneObject& Engine::instantiate(const SceneObject& source, const glm::vec3& position,
                                 const glm::quat& rotation) {
    beginBatch();
    SceneObject* root = nullptr;
    try {
        CopyContext ctx;
        std::vector<std::pair<Component*, const Component*>> comps;
        root = &cloneTree(source, nullptr, ctx, comps);
        for (auto& [dst, src] : comps)
            for (auto& f : dst->class_->fields)
                f.copy(static_cast<Component*>(dst), static_cast<const Component*>(src), ctx);
        root->transform_.localPosition_ = position;
        root->transform_.localRotation_ = glm::normalize(rotation);
        root->transform_.changed();
    } catch (...) {
        --batch_;
        throw;
    }
    endBatch(*root);
    return *root;
}

void Engine::destroy(SceneObject& object, float delay) {
    if (object.destroyPending_ || !object.alive_) return;
    if (delay > 0) {
        delayedDestroys_.emplace_back(clock_.time + delay, Ref<SceneObject>(&object));
        return;
    }
    destroyQueue_.emplace_back(&object);
}

void Engine::destroy(Component& component) {
    if (component.destroyPending_) return;
    componentDestroyQueue_.emplace_back(&component);
}

void Engine::releaseObject(SceneObject& o) {
    auto kids = o.transform_.children_;
    for (Transform* k : kids) releaseObject(k->object());
    for (auto& c : o.components_) {
        if (!c) continue;
        for (auto& h : hooks_) h->remove(c.get());
        for (const ClassInfo* t = c->class_; t; t = t->base) std::erase(byType_[t], c.get());
        if (c->routineCount_ > 0) stopRoutines(*c);
        c->alive_.reset();
    }
    std::erase(byName_[o.name_], &o);
    std::erase(byTag_[o.tag_], &o);
    o.alive_.reset();
    if (o.transform_.parent_)
        std::erase(o.transform_.parent_->children_, &o.transform_);
    else if (o.scene_)
        std::erase(o.scene_->roots_, &o);
    o.transform_.children_.clear();
    objects_.erase(o.id_);
}

void Engine::destroyNow(SceneObject& root) {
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
    for (SceneObject* o : order) o->destroyPending_ = true;
    for (auto* s : serviceOrder_)
        for (SceneObject* o : order) s->objectDestroyed(*o);
    for (SceneObject* o : order) {
        o->activeInHierarchy_ = false;
        for (auto& c : o->components_) {
            if (!c) continue;
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                if (c->class_->overrides(HookDisable)) guarded(c.get(), [&] { c->onDisable(); });
            }
        }
        objectDeactivated(*o);
    }
    for (SceneObject* o : order)
        for (auto& c : o->components_)
            if (c && c->created_ && c->class_->overrides(HookDestroy))
                guarded(c.get(), [&] { c->onDestroy(); });
    if (keep) releaseObject(root);
}

void Engine::processDestroys() {
    for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
        if (!it->second) {
            it = delayedDestroys_.erase(it);
        } else if (clock_.time >= it->first - 1e-5) {
            destroyQueue_.push_back(it->second);
            it = delayedDestroys_.erase(it);
        } else {
            ++it;
        }
    }
    // Hooks run here may destroy more; a bounded number of passes settles it.
    for (int pass = 0; pass < 16 && (!destroyQueue_.empty() || !componentDestroyQueue_.empty()); ++pass) {
        auto comps = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c || c->destroyPending_) continue;
            c->destroyPending_ = true;
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                if (c->class_->overrides(HookDisable)) guarded(c, [&] { c->onDisable(); });
            }
            if (c->created_ && c->class_->overrides(HookDestroy)) guarded(c, [&] { c->onDestroy(); });
            if (!r) continue;
            for (auto& h : hooks_) h->remove(c);
            for (const ClassInfo* t = c->class_; t; t = t->base) std::erase(byType_[t], c);
            if (c->routineCount_ > 0) stopRoutines(*c);
            cancelInvoke(*c);
            SceneObject& o = c->object();
            c->alive_.reset();
            std::erase_if(o.components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : objs)
            if (SceneObject* o = r.get()) destroyNow(*o);
    }
}

// ---- lookups ----

SceneObject* Engine::find(std::string_view path) const {
    bool rooted = !path.empty() && path.front() == '/';
    if (rooted) path.remove_prefix(1);
    std::vector<std::string_view> segs;
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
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

Component* Engine::findFirst(const ClassInfo& type) const {
    auto it = byType_.find(&type);
    if (it == byType_.end()) return nullptr;
    for (Component* c : it->second)
        if (c->object_->activeInHierarchy_ && !c->destroyPending_ && !c->object_->destroyPending_) return c;
    return nullptr;
}

std::vector<Component*> Engine::allOfType(const ClassInfo& type) const {
    auto it = byType_.find(&type);
    return it == byType_.end() ? std::vector<Component*>{} : it->second;
}

const std::string& Engine::layerName(int layer) const {
    static const std::string none;
    return layer >= 0 && layer < 32 ? layers_[layer] : none;
}
int Engine::layerIndex(std::string_view name) const {
    for (int i = 0; i < 32; ++i)
        if (!layers_[i].empty() && layers_[i] == name) return i;
    return -1;
}
void Engine::setLayerName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) layers_[layer] = std::move(name);
}

// ---- errors ----

namespace {
std::string where(SceneObject* o, Component* c) {
    std::string w = o && o->aliveToken() ? o->path() : std::string("?");
    if (c) w += " (" + c->classInfo().name + ")";
    return w;
}
}  // namespace

void Engine::guarded(SceneObject* o, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::error(where(o, nullptr) + ": " + e.what());
    } catch (...) {
        Log::error(where(o, nullptr) + ": unknown error");
    }
}

void Engine::guarded(Component* c, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::error(where(c ? &c->object() : nullptr, c) + ": " + e.what());
    } catch (...) {
        Log::error(where(c ? &c->object() : nullptr, c) + ": unknown error");
    }
}

bool Engine::callOperation(Component& c, const OperationInfo& op, const Value& arg, Value* result) {
    try {
        Value r = op.call(c, arg);
        if (result) *result = std::move(r);
    } catch (const std::exception& e) {
        Log::error(where(&c.object(), &c) + ": " + op.name + ": " + e.what());
    } catch (...) {
        Log::error(where(&c.object(), &c) + ": " + op.name + ": unknown error");
    }
    return true;
}

// ---- routines and delayed calls ----

double detail::routineNow() {
    Engine* e = Engine::currentOrNull();
    return e ? e->clock().time : 0.0;
}
long detail::routineFrame() {
    Engine* e = Engine::currentOrNull();
    return e ? e->clock().frameCount : 0;
}

RoutineId Engine::adoptRoutine(Component& owner, Routine routine, int nameId) {
    if (!routine.valid()) return {};
    Routine::Handle h = routine.release();
    auto& p = h.promise();
    if (h.done()) {
        std::exception_ptr err = p.error;
        h.destroy();
        if (err) guarded(&owner, [&] { std::rethrow_exception(err); });
        return {};
    }
    if (!owner.object_->activeInHierarchy_ || owner.destroyPending_) {
        h.destroy();
        return {};
    }
    auto e = std::make_unique<RoutineEntry>();
    e->id = RoutineId{nextRoutineId_++};
    e->handle = h;
    e->owner = &owner;
    e->ownerRef = Ref<Component>(&owner);
    e->nameId = nameId;
    RoutineId id = e->id;
    routineById_[id.value] = e.get();
    routines_.push_back(std::move(e));
    ++owner.routineCount_;
    return id;
}

void Engine::stopRoutine(RoutineId id) {
    auto it = routineById_.find(id.value);
    if (it == routineById_.end()) return;
    RoutineEntry* e = it->second;
    if (!e->finished) {
        e->finished = true;
        if (e->ownerRef) --e->owner->routineCount_;
    }
}

void Engine::stopRoutines(Component& owner, int nameId) {
    for (auto& e : routines_)
        if (!e->finished && e->owner == &owner && e->ownerRef && (nameId < 0 || e->nameId == nameId)) {
            e->finished = true;
            --owner.routineCount_;
        }
}

bool Engine::isRunning(RoutineId id) const {
    auto it = routineById_.find(id.value);
    return it != routineById_.end() && !it->second->finished;
}

void Engine::runRoutines(bool endOfFramePass) {
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry* e = routines_[i].get();
        if (e->finished) continue;
        if (!e->ownerRef) {
            e->finished = true;
            continue;
        }
        RoutineWait& w = e->handle.promise().wait;
        bool due = false;
        if (endOfFramePass) {
            due = w.kind == RoutineWait::Kind::EndOfFrame;
        } else if (clock_.frameCount > w.suspendFrame) {
            switch (w.kind) {
                case RoutineWait::Kind::Seconds:
                    due = clock_.time >= w.wakeTime - 1e-5;
                    break;
                case RoutineWait::Kind::Frame:
                    due = true;
                    break;
                case RoutineWait::Kind::Until:
                    try {
                        due = !w.condition || w.condition();
                    } catch (const std::exception& ex) {
                        Log::error(where(&e->owner->object(), e->owner) + ": " + ex.what());
                        due = false;
                        e->finished = true;
                        --e->owner->routineCount_;
                        continue;
                    }
                    break;
                default:
                    break;
            }
        }
        if (!due) continue;
        e->running = true;
        e->handle.resume();
        e = routines_[i].get();
        e->running = false;
        if (e->handle.done()) {
            std::exception_ptr err = e->handle.promise().error;
            if (!e->finished) {
                e->finished = true;
                if (e->ownerRef) --e->owner->routineCount_;
            }
            if (err && e->ownerRef) guarded(e->owner, [&] { std::rethrow_exception(err); });
        }
    }
    // Drop finished routines; a coroutine frame is only destroyed while it is not running.
    std::erase_if(routines_, [&](std::unique_ptr<RoutineEntry>& e) {
        if (!e->finished || e->running) return false;
        routineById_.erase(e->id.value);
        e->handle.destroy();
        return true;
    });
}

void Engine::invoke(Component& owner, const OperationInfo& op, float delay) {
    InvokeEntry e;
    e.owner = Ref<Component>(&owner);
    e.op = &op;
    e.due = clock_.time + std::max(0.0f, delay);
    e.frame = clock_.frameCount;
    invokes_.push_back(std::move(e));
}

void Engine::cancelInvoke(Component& owner, int nameId) {
    for (auto& e : invokes_)
        if (e.owner.get() == &owner && (nameId < 0 || e.op->nameId == nameId)) e.cancelled = true;
}

bool Engine::isInvoking(const Component& owner, int nameId) const {
    for (auto& e : invokes_)
        if (!e.cancelled && e.owner.get() == &owner && e.op->nameId == nameId) return true;
    return false;
}

void Engine::runInvokes() {
    size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled || clock_.frameCount <= invokes_[i].frame ||
            clock_.time < invokes_[i].due - 1e-5)
            continue;
        invokes_[i].cancelled = true;
        Component* c = invokes_[i].owner.get();
        const OperationInfo* op = invokes_[i].op;
        if (c && c->object_->activeInHierarchy_) callOperation(*c, *op, Value{});
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled || !e.owner; });
}

// ---- the frame ----

void Engine::startPending() {
    for (int pass = 0; pass < 8 && !pendingStart_.empty(); ++pass) {
        auto list = std::move(pendingStart_);
        pendingStart_.clear();
        std::sort(list.begin(), list.end(), [](const Ref<Component>& a, const Ref<Component>& b) {
            auto* x = a.get();
            auto* y = b.get();
            return (x ? x->serial_ : 0) < (y ? y->serial_ : 0);
        });
        for (auto& r : list) {
            Component* c = r.get();
            if (!c || c->started_ || !c->isActiveAndEnabled() || c->destroyPending_) continue;
            c->started_ = true;
            if (c->class_->overrides(HookFirstFrame)) guarded(c, [&] { c->onFirstFrame(); });
        }
    }
}

void Engine::runHook(HookBit bit, void (Component::*fn)()) {
    HookList& list = *hooks_[hookSlot(bit)];
    list.iterating = true;
    size_t n = list.items.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list.items[i];
        if (!c || !c->started_ || !c->enabled_ || !c->object_->activeInHierarchy_) continue;
        try {
            (c->*fn)();
        } catch (const std::exception& e) {
            Log::error(where(&c->object(), c) + ": " + e.what());
        } catch (...) {
            Log::error(where(&c->object(), c) + ": unknown error");
        }
    }
    list.finishIteration();
}

void Engine::atEndOfFrame(std::function<void()> f) { endOfFrame_.push_back(std::move(f)); }

void Engine::runFrame(float dt) {
    Clock& k = clock_;
    if (dt < 0) dt = 0;
    k.frameCount++;
    k.unscaledDeltaTime = dt;
    k.deltaTime = dt * k.timeScale;
    k.frameDeltaTime = k.deltaTime;
    k.time += k.deltaTime;
    k.unscaledTime += dt;

    for (auto* s : std::vector<EngineService*>(serviceOrder_))
        guarded(static_cast<SceneObject*>(nullptr), [&] { s->input(); });
    startPending();

    k.physicsAccumulator += k.deltaTime;
    int steps = 0;
    while (k.physicsAccumulator >= k.fixedStep - 1e-6 && steps < k.maxStepsPerFrame) {
        k.inPhysicsStep = true;
        k.deltaTime = k.fixedStep;
        runHook(HookPhysicsStep, &Component::onPhysicsStep);
        for (auto* s : std::vector<EngineService*>(serviceOrder_))
            guarded(static_cast<SceneObject*>(nullptr), [&] { s->physicsStep(k.fixedStep); });
        k.physicsAccumulator -= k.fixedStep;
        ++steps;
    }
    // Past the cap the world falls behind rather than spiralling.
    if (steps == k.maxStepsPerFrame && k.physicsAccumulator > k.fixedStep) k.physicsAccumulator = 0;
    k.inPhysicsStep = false;
    k.deltaTime = k.frameDeltaTime;

    startPending();
    runHook(HookFrame, &Component::onFrame);
    runRoutines(false);
    runInvokes();
    for (auto* s : std::vector<EngineService*>(serviceOrder_))
        guarded(static_cast<SceneObject*>(nullptr), [&] { s->animate(k.deltaTime); });
    runHook(HookLateFrame, &Component::onLateFrame);

    runRoutines(true);
    for (auto* s : std::vector<EngineService*>(serviceOrder_))
        guarded(static_cast<SceneObject*>(nullptr), [&] { s->endOfFrame(); });
    processDestroys();
    auto tail = std::move(endOfFrame_);
    endOfFrame_.clear();
    for (auto& f : tail) guarded(static_cast<SceneObject*>(nullptr), f);
    for (auto* s : std::vector<EngineService*>(serviceOrder_))
        guarded(static_cast<SceneObject*>(nullptr), [&] { s->draw(); });
}

}  // namespace rd
