/*
 * Implements scene objects and the components on them: naming, activation, lookup by type,
 * messages, routines and delayed calls. State kept on the object or component is changed here
 * first and the engine is told afterwards, so it sees the new values. Messages pass a name id to
 * deliver, which looks for the operation in each live component's class and has the engine call
 * it. Component methods reach the engine through their object, so they need to be attached first.
 */
#include <algorithm>

#include "engine/engine.h"

namespace rd {

SceneObject::SceneObject(Engine& engine, int id, std::string name)
    : engine_(engine), id_(id), name_(std::move(name)), transform_(*this), alive_(AliveToken::make()) {}

SceneObject::~SceneObject() = default;

// The engine is told after the new name is stored and gets the old one beside it; setting the same
// name reports nothing.
void SceneObject::setName(std::string name) {
    if (name == name_) return;
    std::string old = std::move(name_);
    name_ = std::move(name);
    engine_.nameChanged(*this, old);
}

void SceneObject::setTag(std::string tag) {
    if (tag == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(tag);
    engine_.tagChanged(*this, old);
}

// The range is checked before anything is stored, so a rejected layer such as 32 leaves the old
// one in place.
void SceneObject::setLayer(int layer) {
    if (layer < 0 || layer > 31) throw SetupError("layer " + std::to_string(layer) + " out of range 0..31");
    layer_ = layer;
    transform_.changed();
}

void SceneObject::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    engine_.hierarchyChanged(*this);
}

std::string SceneObject::path() const {
    std::string p = name_;
    // Parents are put in front one by one: GroupGameOver, then SimPanel/GroupGameOver, then
    // Canvas/SimPanel/GroupGameOver.
    for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->object().name() + "/" + p;
    return p;
}

Component& SceneObject::addComponent(const ClassInfo& type) {
    if (!type.create) throw SetupError("component type " + type.name + " cannot be created");
    auto c = type.create();
    // The reference is taken before c is moved away, and class_ is set before attaching because
    // operation and routine lookups read it.
    Component& ref = *c;
    ref.class_ = &type;
    engine_.attachComponent(*this, std::move(c));
    return ref;
}

Component* SceneObject::getComponent(const ClassInfo& type) const {
    for (auto& c : components_)
        if (c && !c->destroyPending_ && c->classInfo().isA(type)) return c.get();
    return nullptr;
}

// Depth first, own components before children; an inactive object cuts off its whole subtree
// unless includeInactive is set. With firstOnly, out must come in empty, as a leftover entry would
// end the walk after the first child.
void SceneObject::collectInChildren(const ClassInfo& type, bool includeInactive, bool firstOnly,
                                    std::vector<Component*>& out) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_) {
        if (c && !c->destroyPending_ && c->classInfo().isA(type)) {
            out.push_back(c.get());
            if (firstOnly) return;
        }
    }
    for (Transform* t : transform_.children()) {
        t->object().collectInChildren(type, includeInactive, firstOnly, out);
        if (firstOnly && !out.empty()) return;
    }
}

bool SceneObject::deliver(int nameId, const Value& arg) {
    bool any = false;
    // A handler may add or remove components: walk by index over the count at the start.
    size_t n = components_.size();
    // Components a handler appends lie past n and miss this message; the second bound covers a
    // list that got shorter.
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!c || c->destroyPending_) continue;
        const OperationInfo* op = c->class_->operation(nameId);
        if (!op) continue;
        any = true;
        engine_.callOperation(*c, *op, arg);
    }
    return any;
}

void SceneObject::sendMessage(std::string_view name, const Value& arg, SendMode mode) {
    if (!activeInHierarchy_) return;
    int id = findNameId(name);
    bool any = id >= 0 && deliver(id, arg);
    if (!any && mode == SendMode::RequireReceiver)
        Log::error("SendMessage " + std::string(name) + " has no receiver! (" + path() + ")");
}

void SceneObject::sendMessageUpwards(std::string_view name, const Value& arg, SendMode mode) {
    if (!activeInHierarchy_) return;
    int id = findNameId(name);
    bool any = false;
    Ref<SceneObject> self(this);
    // A handler may end this object, so the handle is tested before the next parent is read.
    for (Transform* t = &transform_; t; t = t->parent()) {
        if (id >= 0 && t->object().deliver(id, arg)) any = true;
        if (!self) break;
    }
    if (!any && mode == SendMode::RequireReceiver)
        Log::error("SendMessage " + std::string(name) + " has no receiver! (" + path() + ")");
}

Component::~Component() = default;

void Component::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    object_->engine().componentActivation(*this, object_->activeInHierarchy());
}

RoutineId Component::startRoutine(Routine routine) {
    return object_->engine().adoptRoutine(*this, std::move(routine));
}

RoutineId Component::startRoutine(std::string_view name, const Value& arg) {
    const RoutineInfo* r = class_->routine(name);
    // An unknown name gives an empty id and no log entry, unlike invoke, which logs an error.
    if (!r) return {};
    Engine& e = object_->engine();
    RoutineId id;
    // If an error cuts the guarded call short, id keeps its empty value. The interned name is what
    // stopRoutine by name looks up later.
    e.guarded(this, [&] { id = e.adoptRoutine(*this, r->start(*this, arg), internName(name)); });
    return id;
}

void Component::stopRoutine(RoutineId id) { object_->engine().stopRoutine(id); }
void Component::stopRoutine(std::string_view name) {
    int id = findNameId(name);
    if (id >= 0) object_->engine().stopRoutines(*this, id);
}
void Component::stopAllRoutines() { object_->engine().stopRoutines(*this); }
bool Component::isRunning(RoutineId id) const { return object_->engine().isRunning(id); }

void Component::invoke(std::string_view operation, float delay) {
    const OperationInfo* op = class_->operation(operation);
    if (!op) {
        Log::error("Trying to Invoke method: " + class_->name + "." + std::string(operation) +
                   " couldn't be called.");
        return;
    }
    object_->engine().invoke(*this, *op, delay);
}
void Component::cancelInvoke() { object_->engine().cancelInvoke(*this); }
void Component::cancelInvoke(std::string_view operation) {
    int id = findNameId(operation);
    if (id >= 0) object_->engine().cancelInvoke(*this, id);
}
bool Component::isInvoking(std::string_view operation) const {
    int id = findNameId(operation);
    return id >= 0 && object_->engine().isInvoking(*this, id);
}

}  // namespace rd
