#pragma once
// Scene objects, their transforms and components, and the order in which the engine calls
// components. This header is the one place the frame is documented; the engine follows it.
//
// One frame:
//  1. Input: the frame counter advances; then device events or scenario steps (touches, keys,
//     UI pointer events, which press and release virtual buttons), host calls into the game.
//  2. onFirstFrame for every component not yet started, so a component is always started
//     before its first physics step and its first onFrame.
//  3. Physics: zero or more fixed steps of 0.02 s of scaled time: onPhysicsStep, the world
//     step, then onCollisionEnter / onCollisionStay.
//  4. onFirstFrame for components enabled since step 2, then onFrame.
//  5. Timed routines and delayed calls that are due.
//  6. Animation, navigation agents, audio, particles, trails, tweens.
//  7. onLateFrame.
//  8. End of frame: routines waiting for it, deferred destruction, a requested scene change,
//     asynchronous load progress.
//  9. Drawing (desktop only).
// Within a phase components run in creation order. Only components whose class overrides a
// hook are called in its phase.
//
// Activation: onCreate runs once, the first time the object is active in the hierarchy (for
// every component, enabled or not); onEnable / onDisable on every change of "active and
// enabled"; onDestroy, after onDisable, for components that got onCreate.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/value.h"

namespace rd {

class Component;
class Engine;
class Scene;
class SceneObject;
struct ClassInfo;
struct Collision;

/// Euler angles in degrees (applied z, then x, then y) to a rotation, and back (each in [0, 360)).
glm::quat eulerToQuat(const glm::vec3& degrees);
glm::vec3 quatToEuler(const glm::quat& q);

/// Placement of a scene object: parent, children, local and world position/rotation/scale.
/// y is up; +z is forward, +x right.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    SceneObject& object() const { return owner_; }
    Transform* parent() const { return parent_; }
    const std::vector<Transform*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Transform* child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    Transform* root();

    /// Reparents; with keepWorld the world placement is kept, else the local one.
    /// nullptr makes the object a root of its scene.
    void setParent(Transform* parent, bool keepWorld = true);
    /// Makes every child a root object, keeping its world placement.
    void detachChildren();
    /// A descendant by a path of names ("SimPanel/GroupGameOver"); nullptr when none.
    Transform* find(std::string_view path) const;
    /// As find, throwing SetupError naming the path when missing.
    Transform& require(std::string_view path) const;
    bool isChildOf(const Transform& ancestor) const;
    int siblingIndex() const;

    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    glm::vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& q);
    void setLocalEulerAngles(const glm::vec3& degrees) { setLocalRotation(eulerToQuat(degrees)); }
    void setLocalScale(const glm::vec3& s);
    /// Both at once: one change for the subtree (animation writes bones this way).
    void setLocalPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 eulerAngles() const { return quatToEuler(rotation()); }
    glm::vec3 lossyScale() const;
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& q);
    void setEulerAngles(const glm::vec3& degrees) { setRotation(eulerToQuat(degrees)); }
    void setPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 transformPoint(const glm::vec3& p) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& p) const;
    /// Direction transforms: rotation only.
    glm::vec3 transformDirection(const glm::vec3& d) const { return rotation() * d; }
    glm::vec3 inverseTransformDirection(const glm::vec3& d) const;
    /// Rotates by Euler degrees, in local space (relativeToSelf) or world space.
    void rotate(const glm::vec3& degrees, bool relativeToSelf = true);
    void translate(const glm::vec3& delta) { setPosition(position() + delta); }
    /// Turns +z toward the point, with +y as close to worldUp as it can be.
    void lookAt(const glm::vec3& point, const glm::vec3& worldUp = glm::vec3(0, 1, 0));
    glm::mat4 localToWorld() const;

    /// Changes on every change to this transform or an ancestor; physics and drawing read it to
    /// know when code moved an object. Only equality means anything.
    std::uint64_t version() const {
        // Each change takes a stamp newer than any before it, so the newest stamp along the
        // chain moves whenever any transform on it does: a change costs the same for an object
        // with a deep skeleton below it as for a leaf.
        std::uint64_t v = stamp_;
        for (const Transform* p = parent_; p; p = p->parent_) v = p->stamp_ > v ? p->stamp_ : v;
        return v;
    }

private:
    friend class SceneObject;
    friend class Engine;
    void changed();

    SceneObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    std::uint64_t stamp_ = nextStamp();
    static std::uint64_t nextStamp();
    // World placement as last worked out, and the version it was worked out at (0: never).
    // Read far more often than changed (every bone, the camera), so kept until the version moves.
    mutable glm::mat4 world_{1.0f};
    mutable std::uint64_t worldAt_ = 0;
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable std::uint64_t rotationAt_ = 0;
};

/// Options of a named message.
enum class SendMode { Optional, RequireReceiver };

/// A node of a scene: name, tag, layer, active flag, transform and components.
/// Created and owned by the engine; keep Ref<SceneObject> across frames, never raw pointers.
class SceneObject {
public:
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    int instanceId() const { return id_; }
    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    /// Layer index 0..31.
    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Changes the own flag; hooks run for every object whose active-in-hierarchy changes.
    void setActive(bool active);
    bool isDestroyed() const { return destroyPending_ || !alive_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }
    Engine& engine() const { return engine_; }
    /// Path from the scene root, names joined by '/'.
    std::string path() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    /// Moves on whenever a component is added to or taken off the object, so that a component
    /// looked up every frame can be kept until then.
    std::uint64_t componentsVersion() const { return componentsVersion_; }
    /// Adds a component of a registered class (hooks run at once if the object is active).
    template <class T>
    T& addComponent();
    Component& addComponent(const ClassInfo& type);
    /// First component of a class (or derived from it); nullptr when none.
    template <class T>
    T* getComponent() const;
    Component* getComponent(const ClassInfo& type) const;
    template <class T>
    T& requireComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    /// Searches this object, then its descendants depth-first (includeInactive: also those
    /// not active in the hierarchy).
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;

    /// Calls the operation of that name on every component that has it, in component order.
    /// A missing receiver is an error only with RequireReceiver (the others still get it).
    void sendMessage(std::string_view name, const Value& arg = {}, SendMode mode = SendMode::Optional);
    /// As sendMessage, on this object and then each of its ancestors.
    void sendMessageUpwards(std::string_view name, const Value& arg = {}, SendMode mode = SendMode::Optional);

    const AliveToken& aliveToken() const { return alive_; }

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    SceneObject(Engine& engine, int id, std::string name);
    bool deliver(int nameId, const Value& arg);
    void collectInChildren(const ClassInfo& type, bool includeInactive, bool firstOnly,
                           std::vector<Component*>& out) const;

    Engine& engine_;
    int id_;
    // Read for every object on every walk of a list (hooks, tags, types): kept on the first line
    // with the id, ahead of the names.
    int layer_ = 0;
    bool active_ = true;
    bool activeInHierarchy_ = false;
    bool destroyPending_ = false;
    bool keepAcrossLoads_ = false;
    std::string name_;
    std::string tag_ = "Untagged";
    Scene* scene_ = nullptr;
    std::uint64_t serial_ = 0;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    std::uint64_t componentsVersion_ = 0;
    AliveToken alive_;
};

/// Base of every component. A derived class declares itself with RD_COMPONENT and describes its
/// fields, operations and routines once in `static void describe(rd::Describe<Self>&)`.
class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    SceneObject& object() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    const std::string& name() const { return object_->name(); }
    const ClassInfo& classInfo() const { return *class_; }
    int instanceId() const { return id_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }

    // Hooks: override only what is needed (see the frame at the top of this header).
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onFirstFrame() {}
    virtual void onFrame() {}
    virtual void onPhysicsStep() {}
    virtual void onLateFrame() {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionStay(const Collision&) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    /// Takes over a routine that has already run to its first wait. An owner that is not
    /// active in the hierarchy cancels it at once.
    RoutineId startRoutine(Routine routine);
    /// Starts a routine described by that name; an unknown name starts nothing.
    RoutineId startRoutine(std::string_view name, const Value& arg = {});
    void stopRoutine(RoutineId id);
    /// Stops the routines started under that name.
    void stopRoutine(std::string_view name);
    void stopAllRoutines();
    bool isRunning(RoutineId id) const;

    /// Calls the named operation after a delay in scaled seconds.
    void invoke(std::string_view operation, float delay);
    void cancelInvoke();
    void cancelInvoke(std::string_view operation);
    bool isInvoking(std::string_view operation) const;

    template <class T>
    T* getComponent() const {
        return object_->getComponent<T>();
    }
    template <class T>
    T& requireComponent() const {
        return object_->requireComponent<T>();
    }
    void sendMessage(std::string_view name, const Value& arg = {}, SendMode mode = SendMode::Optional) {
        object_->sendMessage(name, arg, mode);
    }

    const AliveToken& aliveToken() const { return alive_; }

    /// Serial in creation order; the engine runs hooks in this order.
    std::uint64_t serial() const { return serial_; }

private:
    friend class Engine;
    friend class SceneObject;
    SceneObject* object_ = nullptr;
    const ClassInfo* class_ = nullptr;
    int id_ = 0;
    std::uint64_t serial_ = 0;
    bool enabled_ = true;
    bool created_ = false;
    bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
    bool started_ = false;
    bool destroyPending_ = false;
    int routineCount_ = 0;
    AliveToken alive_;
};

}  // namespace rd

#include "engine/field_codecs.h"
#include "engine/reflect.h"

namespace rd {

template <class T>
T& SceneObject::addComponent() {
    return static_cast<T&>(addComponent(classInfoOf<T>()));
}
template <class T>
T* SceneObject::getComponent() const {
    return static_cast<T*>(getComponent(classInfoOf<T>()));
}
template <class T>
T& SceneObject::requireComponent() const {
    T* c = getComponent<T>();
    if (!c) throw SetupError("component " + std::string(classInfoOf<T>().name) + " missing on " + path());
    return *c;
}
template <class T>
std::vector<T*> SceneObject::getComponents() const {
    std::vector<T*> out;
    const ClassInfo& type = classInfoOf<T>();
    for (auto& c : components_)
        if (c && !c->destroyPending_ && c->classInfo().isA(type)) out.push_back(static_cast<T*>(c.get()));
    return out;
}
template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
    std::vector<Component*> found;
    collectInChildren(classInfoOf<T>(), includeInactive, true, found);
    return found.empty() ? nullptr : static_cast<T*>(found.front());
}
template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<Component*> found;
    collectInChildren(classInfoOf<T>(), includeInactive, false, found);
    std::vector<T*> out;
    for (auto* c : found) out.push_back(static_cast<T*>(c));
    return out;
}
template <class T>
T* SceneObject::getComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (T* c = t->object().getComponent<T>()) return c;
    return nullptr;
}

}  // namespace rd
