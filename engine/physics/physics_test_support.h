#pragma once
// Small worlds for the physics tests: builders for colliders and bodies, and a component that
// records the contacts it is told about.
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"

namespace rd::test {

/// Contacts seen by Recorder components, as "receiver:enter:other" / "receiver:stay:other".
inline std::vector<std::string>& contactLog() {
    static std::vector<std::string> log;
    return log;
}

class Recorder : public Component {
    RD_COMPONENT(Recorder)
public:
    /// Runs inside onCollisionEnter (after logging), to change the world from a hook.
    std::function<void(Recorder&, const Collision&)> onEnter;
    Collision last;
    int enters = 0, stays = 0;
    void onCollisionEnter(const Collision& c) override {
        ++enters;
        keep(c, "enter");
        if (onEnter) onEnter(*this, c);
    }
    void onCollisionStay(const Collision& c) override {
        ++stays;
        keep(c, "stay");
    }

private:
    void keep(const Collision& c, const char* what) {
        last = c;
        contactLog().push_back(object().name() + ":" + what + ":" + c.object->name());
    }
};
inline void Recorder::describe(Describe<Recorder>&) {}

/// A new inactive object: configure its components, then activate it so they join the world
/// with their final values.
inline SceneObject& staged(Engine& e, const std::string& name, const glm::vec3& pos, int layer = 0,
                           SceneObject* parent = nullptr) {
    auto& o = e.createObject(name, parent);
    o.setActive(false);
    o.transform().setPosition(pos);
    o.setLayer(layer);
    return o;
}

/// A static box.
inline SceneObject& staticBox(Engine& e, const std::string& name, const glm::vec3& pos, const glm::vec3& size,
                              int layer = 0) {
    auto& o = staged(e, name, pos, layer);
    o.addComponent<BoxCollider>().size = size;
    o.setActive(true);
    return o;
}

/// A dynamic sphere; gravity off unless asked.
inline SceneObject& ball(Engine& e, const std::string& name, const glm::vec3& pos, float radius = 0.5f,
                         bool gravity = false, float mass = 1) {
    auto& o = staged(e, name, pos);
    auto& rb = o.addComponent<Rigidbody>();
    rb.useGravity = gravity;
    rb.mass = mass;
    o.addComponent<SphereCollider>().radius = radius;
    o.setActive(true);
    return o;
}

inline void steps(Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.runFrame(0.02f);
}

inline std::vector<std::string> takeContacts() {
    auto v = contactLog();
    contactLog().clear();
    return v;
}

}  // namespace rd::test
