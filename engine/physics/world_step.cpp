// The fixed step of the world: what code changed goes into Bullet, Bullet steps, what Bullet
// moved goes back to the objects, and the contacts go out to the components.
#include <cmath>

#include "engine/physics/bt_convert.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shapes.h"

namespace rd::phys {

void PhysicsWorld::syncFromScene() {
    flush();
    // Each body is looked at through its packed entry; its record and Bullet object are
    // visited only when something changed. Entries a few ahead are fetched early: a crowd's
    // components and transforms lie all over the heap.
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < bodyWatch_.size(); ++i) {
        if (i + ahead < bodyWatch_.size()) {
            const BodyWatch& next = bodyWatch_[i + ahead];
            __builtin_prefetch(&next.transform->localScale());  // beside the version
            __builtin_prefetch(next.comp);
            __builtin_prefetch(&next.rb->getLinearVelocity());
        }
        BodyWatch& w = bodyWatch_[i];
        if (paramsOf(*w.comp) != w.applied) {
            BodyRec& b = *w.rec;
            if (b.inDynamicsWorld) leaveWorld(b);
            configureBody(b);
            enterWorld(b);
        }
        std::uint64_t v = w.transform->version();
        if (v != w.seenVersion) {
            placeBody(w);
            w.seenVersion = v;
        }
        if (w.pending) {
            BodyRec& b = *w.rec;
            btRigidBody& rb = *w.rb;
            if (!w.applied.isKinematic) {
                rb.setLinearVelocity(rb.getLinearVelocity() + toBt(b.dv));
                if (!w.applied.freezeRotation)
                    rb.setAngularVelocity(rb.getAngularVelocity() +
                                          rb.getInvInertiaTensorWorld() * toBt(b.angularImpulse) +
                                          toBt(b.dw));
                rb.activate(true);
            }
            b.dv = b.angularImpulse = b.dw = glm::vec3(0.0f);
            w.pending = false;
        }
        w.preStepVelocity = toGlm(w.rb->getLinearVelocity());
    }
    // The poll of every collider is memory-bound on a big level: fetch a few entries ahead.
    for (size_t i = 0; i < watch_.size(); ++i) {
        if (i + ahead < watch_.size()) {
            const ColliderWatch& next = watch_[i + ahead];
            __builtin_prefetch(&next.transform->localScale());  // beside the version
            __builtin_prefetch(next.fields);
        }
        const ColliderWatch& w = watch_[i];
        if (w.transform->version() != w.seenVersion ||
            !(shapeParamsOf(w.kind, *w.comp, w.params.scale) == w.params))
            syncCollider(i);
    }
    flush();
}

void PhysicsWorld::markDirty(BodyRec& b) {
    // Out of Bullet until rebuilt, so that Bullet never sees a shape and a collider list that
    // disagree.
    if (b.inDynamicsWorld) leaveWorld(b);
    if (b.shapeDirty) return;
    b.shapeDirty = true;
    dirty_.push_back(&b);
}

void PhysicsWorld::flush() {
    if (dirty_.empty()) return;
    auto list = std::move(dirty_);
    dirty_.clear();
    for (BodyRec* b : list)
        if (b->shapeDirty) rebuildBody(*b);
}

bool PhysicsWorld::movedWithinBody(const ColliderRec& c) const {
    const Transform& t = c.body->comp->transform();
    btTransform now = toBt(t.position(), t.rotation()).inverseTimes(shapeWorldPose(c));
    constexpr btScalar eps = 1e-5f;
    return now.getOrigin().distance2(c.inBody.getOrigin()) > eps * eps ||
           std::abs(std::abs(now.getRotation().dot(c.inBody.getRotation())) - 1) > eps;
}

// A collider that code moved, rescaled, relayered, reparented or reshaped.
void PhysicsWorld::syncCollider(size_t index) {
    ColliderWatch& w = watch_[index];
    const Transform& t = *w.transform;
    const bool moved = t.version() != w.seenVersion;
    // The usual case, a collider that moved with its body and kept its layer and shape: there
    // is nothing to do, and the record is not visited.
    if (moved && w.withBody && w.object->layer() == w.layer &&
        shapeParamsOf(w.kind, *w.comp, glm::abs(t.lossyScale())) == w.params) {
        w.seenVersion = t.version();
        return;
    }
    ColliderRec& c = *colliders_[index];
    bool relayered = false;
    glm::vec3 scale = w.params.scale;
    if (moved) {
        w.seenVersion = t.version();
        scale = glm::abs(t.lossyScale());
        if (int layer = c.object->layer(); layer != c.layer) {
            c.layer = w.layer = layer;
            relayered = true;
        }
        // Reparented under (or away from) a body. A collider on its body's own object belongs
        // to that body wherever the object goes: a walking character's capsule skips the
        // search up its hierarchy every step.
        if (!(c.body && c.onBodyObject) && ownerBodyOf(*c.comp) != c.body) {
            w.params = shapeParamsOf(w.kind, *c.comp, scale);
            auto old = std::move(c.shape);
            auto oldMesh = std::move(c.mesh);
            detach(c);
            buildShape(c, w.params);
            attach(c);
            return;
        }
    }
    ShapeParams p = shapeParamsOf(w.kind, *c.comp, scale);
    if (!(p == w.params)) {
        w.params = p;
        auto old = std::move(c.shape);  // kept until nothing in Bullet refers to it
        auto oldMesh = std::move(c.mesh);
        if (c.body) {
            buildShape(c, p);
            rebuildBody(*c.body);
        } else {
            removeStatic(c);
            buildShape(c, p);
            addStatic(c);
        }
        return;
    }
    if (!moved) return;
    if (c.body) {
        // A child collider moved by code within its body (not with it) reshapes the body.
        if (relayered || (!c.onBodyObject && movedWithinBody(c))) markDirty(*c.body);
    } else if (c.solo) {
        if (relayered) {
            removeStatic(c);
            addStatic(c);
        } else {
            c.solo->setWorldTransform(shapeWorldPose(c));
            // A static that code moves is awake from now on, as before it was ever asleep: its
            // contacts with sleeping bodies are looked at again.
            c.solo->forceActivationState(ACTIVE_TAG);
            world_->updateSingleAabb(c.solo.get());
            const btBroadphaseProxy& proxy = *c.solo->getBroadphaseHandle();
            btDbvtVolume bounds = btDbvtVolume::FromMM(proxy.m_aabbMin, proxy.m_aabbMax);
            statics_.update(c.staticLeaf, bounds);
        }
    }
}

void PhysicsWorld::writeBack() {
    for (BodyWatch& w : bodyWatch_) {
        if (w.applied.isKinematic || !w.inWorld || !w.rb->isActive()) continue;
        const btTransform& bodyPose = w.rb->getWorldTransform();
        btTransform pose = w.offsetTurns ? bodyPose * w.rec->offset.inverse()
                                         : btTransform(bodyPose.getBasis(), bodyPose(-toBt(w.offsetOrigin)));
        Transform& t = *w.transform;
        if (w.applied.freezeRotation)
            t.setPosition(toGlm(pose.getOrigin()));
        else
            t.setPositionAndRotation(toGlm(pose.getOrigin()), glm::normalize(toGlm(pose.getRotation())));
        // Our own move, not a teleport by code.
        w.seenVersion = t.version();
        if (w.soleCollider != BodyWatch::noCollider) {
            ColliderWatch& cw = watch_[w.soleCollider];
            cw.seenVersion = cw.transform->version();
        } else {
            for (ColliderRec* c : w.rec->colliders) {
                ColliderWatch& cw = watch_[c->index];
                cw.seenVersion = cw.transform->version();
            }
        }
    }
}

void PhysicsWorld::rewindSweptBodies() {
    const auto& predicted = world_->predictiveManifolds();
    for (int i = 0; i < predicted.size(); ++i) {
        const btPersistentManifold& m = *predicted[i];
        if (m.getNumContacts() == 0 || m.getBody0()->getUserIndex() != TagBody) continue;
        auto* b = static_cast<BodyRec*>(m.getBody0()->getUserPointer());
        const btManifoldPoint& p = m.getContactPoint(0);
        // Where the swept body's origin met the other object (which may have moved with it).
        btVector3 impact = m.getBody1()->getWorldTransform() * p.m_localPointB;
        btTransform pose = b->rb->getWorldTransform();
        if ((pose.getOrigin() - impact).dot(p.m_normalWorldOnB) > kContactDistance)
            continue;  // did not get there
        // The solver took out the speed into the surface only, so a glancing body slid along it
        // for the rest of the step: it stays where it struck, as a swept body should.
        pose.setOrigin(impact);
        b->rb->setWorldTransform(pose);
        b->rb->setInterpolationWorldTransform(pose);
    }
}

void PhysicsWorld::physicsStep(float step) {
    inStep_ = true;
    syncFromScene();
    inStep_ = false;
    world_->stepSimulation(step, 0, step);
    sightStale_ = true;
    rewindSweptBodies();
    writeBack();
    contacts_.collect(*this);
    contacts_.deliver(engine_);
}

void PhysicsWorld::setGravity(const glm::vec3& g) {
    gravity_ = g;
    world_->setGravity(toBt(g));
    for (auto& b : bodies_)
        if (b->applied.useGravity && !b->applied.isKinematic) {
            b->rb->setGravity(toBt(g));
            b->rb->activate(true);
        }
}

}  // namespace rd::phys
