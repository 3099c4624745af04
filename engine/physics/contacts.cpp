/*
 * Turns Bullet's manifolds into enter and stay calls on components, in two phases that share the
 * member buffers. collect gathers touching points in raw_, sorts them so that the points of a
 * collider pair lie together, and looks each pair up in previous_ to choose enter or stay; pairs
 * with a listener go to pending_, their points to points_. deliver plays pending_ back, once for
 * each side and seen from that side. It does not empty pending_, so it must run once per collect.
 */
#include "engine/physics/contacts.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/physics/bt_convert.h"
#include "engine/physics/physics_world.h"

namespace rd::phys {

namespace {

bool anyReceiver(const SceneObject& o, HookBit hook) {
    for (auto& c : o.components())
        if (c && c->classInfo().overrides(hook)) return true;
    return false;
}

// A class's hooks never change, so the answer holds until a component joins or leaves.
bool hears(ColliderRec& c, HookBit hook) {
    const std::uint64_t now = c.object->componentsVersion() + 1;
    if (c.hearsAt != now) {
        c.hearsEnter = anyReceiver(*c.object, HookCollisionEnter);
        c.hearsStay = anyReceiver(*c.object, HookCollisionStay);
        c.hearsAt = now;
    }
    return hook == HookCollisionEnter ? c.hearsEnter : c.hearsStay;
}

bool hasReceivers(ColliderRec& c, HookBit hook) {
    if (hears(c, hook)) return true;
    // The cache covers only the collider's own object; the body's object is asked afresh, and only
    // when it is a different one.
    return c.body && !c.onBodyObject && anyReceiver(c.body->comp->object(), hook);
}

}  // namespace

void ContactTracker::addManifold(PhysicsWorld& world, const btPersistentManifold& m, bool predictive) {
    const int n = m.getNumContacts();
    if (n == 0) return;
    const btCollisionObject* o0 = m.getBody0();
    const btCollisionObject* o1 = m.getBody1();
    for (int k = 0; k < n; ++k) {
        const btManifoldPoint& p = m.getContactPoint(k);
        btVector3 onA = p.getPositionWorldOnA(), onB = p.getPositionWorldOnB();
        btScalar distance = p.getDistance();
        if (predictive) {
            // Made before the bodies moved: measure again where the step left them.
            onA = o0->getWorldTransform() * p.m_localPointA;
            onB = o1->getWorldTransform() * p.m_localPointB;
            // Negative when the shapes overlap. With normal (0, 1, 0) and onB at y = 1, onA at y =
            // 1.004 gives 0.004 and the point is kept; at y = 1.02 it is dropped.
            distance = (onA - onB).dot(p.m_normalWorldOnB);
        }
        if (distance > kContactDistance) continue;
        ColliderRec* a = world.colliderOf(o0, p.m_index0, onA);
        ColliderRec* b = world.colliderOf(o1, p.m_index1, onB);
        // A manifold belongs to two whole objects, whose colliders may differ in layer or ignored
        // pairs, so the rule is asked again per collider.
        if (!a || !b || a == b || !world.mayCollide(*a, *b)) continue;
        ContactPoint cp{toGlm((onA + onB) * 0.5f), toGlm(p.m_normalWorldOnB), distance};
        // The lower serial becomes a, so a pair has one key whichever way Bullet orders it:
        // serials 7 and 3 become (3, 7), and the normal is flipped to keep pointing toward a.
        if (a->serial > b->serial) {
            std::swap(a, b);
            cp.normal = -cp.normal;
        }
        raw_.push_back({a, b, static_cast<std::uint32_t>(raw_.size()), cp});
    }
}

void ContactTracker::collect(PhysicsWorld& world) {
    raw_.clear();
    current_.clear();
    pending_.clear();
    points_.clear();
    btDispatcher& dispatcher = *world.bullet().getDispatcher();
    for (int i = 0, n = dispatcher.getNumManifolds(); i < n; ++i)
        addManifold(world, *dispatcher.getManifoldByIndexInternal(i), false);
    const auto& predicted = world.bullet().predictiveManifolds();
    for (int i = 0; i < predicted.size(); ++i) addManifold(world, *predicted[i], true);

    // These pairs become previous_, which the next collect searches by bisection, so they must
    // ascend by serial; order breaks ties because std::sort is not stable.
    std::sort(raw_.begin(), raw_.end(), [](const Raw& x, const Raw& y) {
        if (x.a->serial != y.a->serial) return x.a->serial < y.a->serial;
        if (x.b->serial != y.b->serial) return x.b->serial < y.b->serial;
        return x.order < y.order;
    });
    for (size_t i = 0; i < raw_.size();) {
        size_t j = i;
        while (j < raw_.size() && raw_[j].a == raw_[i].a && raw_[j].b == raw_[i].b) ++j;
        ColliderRec& a = *raw_[i].a;
        ColliderRec& b = *raw_[i].b;
        PairKey key{a.serial, b.serial};
        bool enter = !std::binary_search(previous_.begin(), previous_.end(), key);
        // Recorded even if nobody listens, so a component that joins during a contact gets stay,
        // not a late enter.
        current_.push_back(key);
        HookBit hook = enter ? HookCollisionEnter : HookCollisionStay;
        if (hasReceivers(a, hook) || hasReceivers(b, hook)) {
            Delivery d;
            d.enter = enter;
            d.a = {Ref<Collider>(a.comp), Ref<Rigidbody>(a.body ? a.body->comp : nullptr),
                   a.body ? world.preStepVelocity(*a.body) : glm::vec3(0.0f)};
            d.b = {Ref<Collider>(b.comp), Ref<Rigidbody>(b.body ? b.body->comp : nullptr),
                   b.body ? world.preStepVelocity(*b.body) : glm::vec3(0.0f)};
            d.first = points_.size();
            d.count = j - i;
            for (size_t k = i; k < j; ++k) points_.push_back(raw_[k].point);
            pending_.push_back(std::move(d));
        }
        i = j;
    }
    std::swap(previous_, current_);
}

// Erasing keeps the remaining keys in order, as the search in collect needs.
void ContactTracker::forget(std::uint64_t serial) {
    std::erase_if(previous_, [&](const PairKey& k) { return k.first == serial || k.second == serial; });
}

void ContactTracker::deliver(Engine& engine) {
    // Hooks cannot start another step, so the buffers stay as they are until the next collect.
    for (const Delivery& d : pending_) {
        deliverSide(engine, d, true);
        deliverSide(engine, d, false);
    }
}

void ContactTracker::deliverSide(Engine& engine, const Delivery& d, bool sideA) {
    const Side& self = sideA ? d.a : d.b;
    const Side& other = sideA ? d.b : d.a;
    Collider* mine = self.collider.get();
    Collider* theirs = other.collider.get();
    // A hook that ran earlier in this delivery may have destroyed either collider; then this side
    // is not told.
    if (!mine || !theirs) return;
    // Overwritten for the next side or pair, so a hook must copy what it wants to keep.
    Collision& col = scratch_;
    col.thisCollider = mine;
    col.collider = theirs;
    col.object = &theirs->object();
    col.rigidbody = other.body.get();
    col.rigidbodyObject = col.rigidbody ? &col.rigidbody->object() : nullptr;
    col.contacts.assign(points_.begin() + static_cast<std::ptrdiff_t>(d.first),
                        points_.begin() + static_cast<std::ptrdiff_t>(d.first + d.count));
    if (!sideA)
        for (auto& p : col.contacts) p.normal = -p.normal;
    col.relativeVelocity = other.velocity - self.velocity;

    const HookBit hook = d.enter ? HookCollisionEnter : HookCollisionStay;
    // The body's object is a second target only when it differs, or its components would be called
    // twice.
    SceneObject* targets[2] = {&mine->object(), nullptr};
    if (Rigidbody* body = self.body.get(); body && &body->object() != targets[0])
        targets[1] = &body->object();
    for (SceneObject* target : targets) {
        if (!target) continue;
        Ref<SceneObject> alive(target);
        // By index: a hook may add components; a deactivation inside a hook stops the rest.
        for (size_t i = 0; alive && i < target->components().size(); ++i) {
            Component* c = target->components()[i].get();
            // collect only knew that someone on either side listens, so each component is asked
            // here, and an inactive one is passed over.
            if (!c || !c->classInfo().overrides(hook) || !c->isActiveAndEnabled()) continue;
            // One captured pointer keeps the call inside std::function's own storage.
            struct Call {
                Component* c;
                const Collision* col;
                bool enter;
            } call{c, &col, d.enter};
            engine.guarded(c, [&call] {
                if (call.enter)
                    call.c->onCollisionEnter(*call.col);
                else
                    call.c->onCollisionStay(*call.col);
            });
        }
    }
}

}  // namespace rd::phys
