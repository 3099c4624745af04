#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/bt_convert.h"
#include "engine/physics/capsule_box.h"
#include "engine/physics/pair_filter.h"
#include "engine/physics/shapes.h"

namespace rd::phys {

namespace {

// Bullet damps by v *= (1 - d)^dt; we want v *= 1 / (1 + drag * dt) per fixed step.
float bulletDamping(float drag, float step) {
    if (drag <= 0 || step <= 0) return 0;
    float perStep = 1.0f / (1.0f + drag * step);
    return std::clamp(1.0f - std::pow(perStep, 1.0f / step), 0.0f, 1.0f);
}

template <class T>
void eraseIndexed(std::vector<std::unique_ptr<T>>& v, T* rec) {
    size_t i = rec->index;
    if (i != v.size() - 1) {
        std::swap(v[i], v.back());
        v[i]->index = i;
    }
    v.pop_back();
}

}  // namespace

PhysicsWorld& currentWorld() { return Engine::current().service<PhysicsWorld>(); }

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) {
    // Bullet's defaults pool 4096 contact manifolds and collision algorithms (4.4 MB); a map's
    // characters and props keep a few hundred pairs at most, and the pools grow past their size
    // on demand, so small pools lose nothing.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 256;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    btCollisionAlgorithmCreateFunc* convex =
        config_->getCollisionAlgorithmCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
    capsuleBox_ = makeCapsuleBoxCreateFunc(false, convex);
    boxCapsule_ = makeCapsuleBoxCreateFunc(true, convex);
    dispatcher_->registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, capsuleBox_.get());
    dispatcher_->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, boxCapsule_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    // A moving body's broadphase box reaches ahead of it, so that a walk of a few steps stays
    // inside it: without, every walking character left its box each step and had it reinserted
    // and collided against both trees. Pairs and query candidates only grow; contacts and hits
    // come from the shapes themselves.
    broadphase_->setVelocityPrediction(0.5f);
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ =
        std::make_unique<DynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    filter_ = makePairFilter(*this);
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
    world_->setGravity(toBt(gravity_));
    // Bounds are refreshed for awake objects only; whatever code moves has them refreshed at once.
    world_->setForceUpdateAllAabbs(false);
    noShape_ = std::make_unique<btSphereShape>(0.0f);
    for (auto& m : layerMatrix_) m = 0xFFFFFFFFu;
    installChildPairFilter();
    applyLayerMatrix(engine.config().assetsDir / "project.json");
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& b : bodies_) {
        if (b->inDynamicsWorld) world_->removeRigidBody(b->rb.get());
        b->comp->rec_ = nullptr;
        b->comp->rb_ = nullptr;
    }
    for (auto& c : colliders_) {
        if (c->solo) world_->removeCollisionObject(c->solo.get());
        c->comp->rec_ = nullptr;
    }
    bodies_.clear();
    bodyWatch_.clear();
    colliders_.clear();
}

// ---- membership ----

BodyRec* PhysicsWorld::ownerBodyOf(const Collider& c) const {
    if (c.shape() == ColliderShape::Mesh) return nullptr;
    for (const Transform* t = &c.transform(); t; t = t->parent())
        if (Rigidbody* r = t->object().getComponent<Rigidbody>(); r && r->rec_) return r->rec_;
    return nullptr;
}

void PhysicsWorld::addCollider(Collider& c) {
    if (c.rec_) return;
    auto rec = std::make_unique<ColliderRec>();
    rec->comp = &c;
    rec->world = this;
    rec->serial = c.serial();
    rec->layer = c.object().layer();
    rec->object = &c.object();
    ColliderWatch w;
    w.transform = &c.transform();
    w.comp = &c;
    w.fields = shapeFieldsOf(c);
    w.object = rec->object;
    w.layer = rec->layer;
    w.kind = c.shape();
    w.seenVersion = c.transform().version();
    w.params = shapeParamsOf(w.kind, c, glm::abs(c.transform().lossyScale()));
    buildShape(*rec, w.params);
    rec->index = colliders_.size();
    c.rec_ = rec.get();
    ColliderRec& r = *rec;
    colliders_.push_back(std::move(rec));
    watch_.push_back(w);
    attach(r);
}

void PhysicsWorld::removeCollider(Collider& c) {
    ColliderRec* rec = c.rec_;
    if (!rec) return;
    detach(*rec);
    contacts_.forget(rec->serial);
    c.rec_ = nullptr;
    const size_t at = rec->index;
    std::swap(watch_[at], watch_.back());
    watch_.pop_back();
    eraseIndexed(colliders_, rec);
    // The last collider took the free place: its body's note of where it is moves with it.
    if (at < colliders_.size())
        if (const BodyRec* b = colliders_[at]->body) noteSoleCollider(*b);
}

void PhysicsWorld::setBody(ColliderRec& c, BodyRec* b) {
    c.body = b;
    c.onBodyObject = b && c.object == &b->comp->object();
    watch_[c.index].withBody = c.body && c.onBodyObject;
}

void PhysicsWorld::noteSoleCollider(const BodyRec& b) {
    bodyWatch_[b.index].soleCollider =
        b.colliders.size() == 1 ? static_cast<std::uint32_t>(b.colliders[0]->index) : BodyWatch::noCollider;
}

void PhysicsWorld::attach(ColliderRec& c) {
    if (BodyRec* b = ownerBodyOf(*c.comp)) {
        setBody(c, b);
        auto at = std::lower_bound(b->colliders.begin(), b->colliders.end(), &c,
                                   [](ColliderRec* x, ColliderRec* y) { return x->serial < y->serial; });
        b->colliders.insert(at, &c);
        markDirty(*b);
    } else {
        addStatic(c);
    }
}

void PhysicsWorld::detach(ColliderRec& c) {
    if (BodyRec* b = c.body) {
        std::erase(b->colliders, &c);
        setBody(c, nullptr);
        rebuildBody(*b);
    } else {
        removeStatic(c);
    }
}

void PhysicsWorld::addStatic(ColliderRec& c) {
    if (!c.shape) return;
    c.solo = std::make_unique<btCollisionObject>();
    c.solo->setCollisionShape(c.shape.get());
    c.solo->setUserPointer(&c);
    c.solo->setUserIndex(TagStatic);
    c.solo->setWorldTransform(shapeWorldPose(c));
    // Asleep, as Bullet keeps its own static bodies: the step then leaves its bounds alone (a
    // level's worth of boxes every step). Code moving it wakes it for good (see syncCollider).
    c.solo->setActivationState(ISLAND_SLEEPING);
    world_->addCollisionObject(c.solo.get(), static_cast<int>(1u << c.layer), btBroadphaseProxy::AllFilter);
    const btBroadphaseProxy& proxy = *c.solo->getBroadphaseHandle();
    c.staticLeaf = statics_.insert(btDbvtVolume::FromMM(proxy.m_aabbMin, proxy.m_aabbMax), &c);
}

void PhysicsWorld::removeStatic(ColliderRec& c) {
    if (!c.solo) return;
    if (c.staticLeaf) statics_.remove(c.staticLeaf);
    c.staticLeaf = nullptr;
    world_->removeCollisionObject(c.solo.get());
    c.solo.reset();
}

void PhysicsWorld::addBody(Rigidbody& r) {
    if (r.rec_) return;
    auto rec = std::make_unique<BodyRec>();
    rec->comp = &r;
    rec->world = this;
    rec->serial = r.serial();
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, noShape_.get(), btVector3(1, 1, 1));
    rec->rb = std::make_unique<btRigidBody>(info);
    rec->rb->setUserPointer(rec.get());
    rec->rb->setUserIndex(TagBody);
    rec->index = bodies_.size();
    BodyRec& b = *rec;
    r.rec_ = rec.get();
    r.rb_ = b.rb.get();
    BodyWatch w;
    w.transform = &r.transform();
    w.comp = &r;
    w.rec = &b;
    w.rb = b.rb.get();  // placed when first built
    bodies_.push_back(std::move(rec));
    bodyWatch_.push_back(w);
    // Colliders below that so far were static or belonged to an outer body now belong here.
    for (Collider* c : r.object().getComponentsInChildren<Collider>()) {
        ColliderRec* cr = c->rec_;
        if (!cr || cr->body == &b || ownerBodyOf(*c) != &b) continue;
        detach(*cr);
        setBody(*cr, &b);
        b.colliders.push_back(cr);
    }
    std::sort(b.colliders.begin(), b.colliders.end(),
              [](ColliderRec* x, ColliderRec* y) { return x->serial < y->serial; });
    markDirty(b);
    b.rb->setLinearVelocity(toBt(r.velocity_));
    b.rb->setAngularVelocity(toBt(r.freezeRotation ? glm::vec3(0.0f) : r.angularVelocity_));
}

void PhysicsWorld::removeBody(Rigidbody& r) {
    BodyRec* b = r.rec_;
    if (!b) return;
    r.velocity_ = toGlm(b->rb->getLinearVelocity());
    r.angularVelocity_ = toGlm(b->rb->getAngularVelocity());
    if (b->inDynamicsWorld) leaveWorld(*b);
    std::erase(dirty_, b);
    auto cols = std::move(b->colliders);
    b->colliders.clear();
    r.rec_ = nullptr;
    r.rb_ = nullptr;
    for (ColliderRec* c : cols) {
        setBody(*c, nullptr);
        // Colliders going away with the body (deactivation, destruction) are not re-homed.
        if (c->comp->isActiveAndEnabled() && !c->comp->object().isDestroyed()) attach(*c);
    }
    std::swap(bodyWatch_[b->index], bodyWatch_.back());
    bodyWatch_.pop_back();
    eraseIndexed(bodies_, b);
}

void PhysicsWorld::objectDestroyed(SceneObject& o) {
    for (auto& comp : o.components()) {
        Component* c = comp.get();
        if (!c) continue;
        if (c->classInfo().isA(classInfoOf<Collider>())) {
            auto* col = static_cast<Collider*>(c);
            removeCollider(*col);
            std::erase_if(ignored_,
                          [&](auto& k) { return k.first == col->serial() || k.second == col->serial(); });
        } else if (c->classInfo().isA(classInfoOf<Rigidbody>())) {
            removeBody(*static_cast<Rigidbody*>(c));
        }
    }
}

// ---- bodies ----

BodyParams PhysicsWorld::paramsOf(const Rigidbody& r) const {
    BodyParams p;
    p.mass = std::max(r.mass, 1e-7f);
    p.drag = r.drag;
    p.angularDrag = r.angularDrag;
    p.step = fixedStep();
    p.useGravity = r.useGravity;
    p.isKinematic = r.isKinematic;
    p.freezeRotation = r.freezeRotation;
    p.detection = r.collisionDetection;
    p.pushesBodies = r.pushesBodies;
    return p;
}

void PhysicsWorld::rebuildBody(BodyRec& b) {
    if (b.inDynamicsWorld) leaveWorld(b);
    const Transform& t = b.comp->transform();
    const glm::vec3 bodyPos = t.position();
    const glm::quat bodyRot = t.rotation();
    const btTransform bodyPose = toBt(bodyPos, bodyRot);
    auto relative = [&](const ColliderRec& c) { return bodyPose.inverseTimes(shapeWorldPose(c)); };

    for (ColliderRec* c : b.colliders) c->inBody = relative(*c);
    btCollisionShape* shape = noShape_.get();
    std::unique_ptr<btCompoundShape> compound;
    b.offset.setIdentity();
    if (b.colliders.size() == 1) {
        b.offset = b.colliders[0]->inBody;
        shape = b.colliders[0]->shape.get();
    } else if (b.colliders.size() > 1) {
        compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.colliders.size()));
        for (ColliderRec* c : b.colliders) compound->addChildShape(c->inBody, c->shape.get());
        shape = compound.get();
    }
    b.rb->setCollisionShape(shape);
    b.compound = std::move(compound);  // the old one is no longer referenced
    configureBody(b);
    BodyWatch& w = bodyWatch_[b.index];
    w.offsetTurns = !(b.offset.getBasis() == btMatrix3x3::getIdentity());
    w.offsetOrigin = toGlm(b.offset.getOrigin());
    noteSoleCollider(b);
    btTransform pose = bodyPose * b.offset;
    b.rb->setWorldTransform(pose);
    b.rb->setInterpolationWorldTransform(pose);
    w.seenVersion = t.version();
    b.shapeDirty = false;
    enterWorld(b);
}

void PhysicsWorld::configureBody(BodyRec& b) {
    const Rigidbody& r = *b.comp;
    BodyParams p = paramsOf(r);
    btRigidBody& rb = *b.rb;
    int flags = rb.getCollisionFlags();
    if (p.isKinematic) {
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        rb.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // A body that pushes nothing weighs next to nothing in the solver, so its contacts (and
        // the sweep that stops it tunnelling) stay while the struck body keeps its motion.
        // Forces and launches are turned into velocity with the component's own mass.
        const float solverMass = p.pushesBodies ? p.mass : p.mass * 1e-4f;
        btVector3 inertia(0, 0, 0);
        rb.getCollisionShape()->calculateLocalInertia(solverMass, inertia);
        rb.setMassProps(solverMass, inertia);
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
    }
    rb.updateInertiaTensor();
    int bodyFlags = rb.getFlags();
    bodyFlags = p.useGravity ? bodyFlags & ~BT_DISABLE_WORLD_GRAVITY : bodyFlags | BT_DISABLE_WORLD_GRAVITY;
    // A body that never turns has no gyroscopic torque: the solver's term for it comes out as
    // zero every step (most bodies here: characters, projectiles), so it is not worked out.
    bodyFlags = p.freezeRotation ? bodyFlags & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY
                                 : bodyFlags | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    rb.setFlags(bodyFlags);
    rb.setGravity(p.useGravity && !p.isKinematic ? toBt(gravity_) : btVector3(0, 0, 0));
    rb.setDamping(bulletDamping(p.drag, p.step), bulletDamping(p.angularDrag, p.step));
    rb.setAngularFactor(p.freezeRotation ? 0.0f : 1.0f);
    if (p.freezeRotation) rb.setAngularVelocity(btVector3(0, 0, 0));
    float inner = 0;
    for (ColliderRec* c : b.colliders) inner = inner == 0 ? c->innerRadius : std::min(inner, c->innerRadius);
    if (p.detection == CollisionDetection::Continuous && !p.isKinematic && inner > 0) {
        // Sweep only what moves more than half its size in a step: slower bodies cannot tunnel.
        rb.setCcdMotionThreshold(inner * 0.5f);
        rb.setCcdSweptSphereRadius(inner * 0.8f);
    } else {
        rb.setCcdMotionThreshold(0);
        rb.setCcdSweptSphereRadius(0);
    }
    rb.activate(true);
    b.applied = p;
    bodyWatch_[b.index].applied = p;
}

void PhysicsWorld::enterWorld(BodyRec& b) {
    std::uint32_t layers = 0;
    for (ColliderRec* c : b.colliders) layers |= 1u << c->layer;
    world_->addRigidBody(b.rb.get(), static_cast<int>(layers), layers ? btBroadphaseProxy::AllFilter : 0);
    b.inDynamicsWorld = true;
    bodyWatch_[b.index].inWorld = true;
    sightStale_ = true;
}

void PhysicsWorld::leaveWorld(BodyRec& b) {
    world_->removeRigidBody(b.rb.get());
    b.inDynamicsWorld = false;
    bodyWatch_[b.index].inWorld = false;
    sightStale_ = true;
}

void PhysicsWorld::placeBody(const BodyWatch& w) {
    const Transform& t = *w.transform;
    btTransform objectPose = toBt(t.position(), t.rotation());
    btTransform pose = w.offsetTurns ? objectPose * w.rec->offset
                                     : btTransform(objectPose.getBasis(), objectPose(toBt(w.offsetOrigin)));
    btRigidBody& rb = *w.rb;
    // A kinematic body's velocity comes from its move over the step (Bullet derives it from
    // the interpolation pose to the new one).
    rb.setInterpolationWorldTransform(w.applied.isKinematic ? rb.getWorldTransform() : pose);
    rb.setWorldTransform(pose);
    rb.activate(true);
    // Within the step, Bullet refreshes an awake body's bounds itself before it looks for pairs.
    if (w.inWorld && !inStep_) world_->updateSingleAabb(&rb);
    sightStale_ = true;
}

glm::vec3 PhysicsWorld::velocity(const BodyRec& b) const { return toGlm(b.rb->getLinearVelocity()); }

void PhysicsWorld::setVelocity(btRigidBody& rb, const glm::vec3& v) {
    rb.setLinearVelocity(toBt(v));
    rb.activate(true);
}

glm::vec3 PhysicsWorld::angularVelocity(const BodyRec& b) const { return toGlm(b.rb->getAngularVelocity()); }

void PhysicsWorld::setAngularVelocity(BodyRec& b, const glm::vec3& w) {
    if (b.applied.freezeRotation) return;
    b.rb->setAngularVelocity(toBt(w));
    b.rb->activate(true);
}

void PhysicsWorld::addForce(BodyRec& b, const glm::vec3& f, ForceMode mode) {
    if (b.comp->isKinematic) return;
    const float m = std::max(b.comp->mass, 1e-7f), dt = fixedStep();
    switch (mode) {
        case ForceMode::Force:
            b.dv += f / m * dt;
            break;
        case ForceMode::Impulse:
            b.dv += f / m;
            break;
        case ForceMode::VelocityChange:
            b.dv += f;
            break;
        case ForceMode::Acceleration:
            b.dv += f * dt;
            break;
    }
    bodyWatch_[b.index].pending = true;
}

void PhysicsWorld::addTorque(BodyRec& b, const glm::vec3& t, ForceMode mode) {
    if (b.comp->isKinematic) return;
    const float dt = fixedStep();
    switch (mode) {
        case ForceMode::Force:
            b.angularImpulse += t * dt;
            break;
        case ForceMode::Impulse:
            b.angularImpulse += t;
            break;
        case ForceMode::VelocityChange:
            b.dw += t;
            break;
        case ForceMode::Acceleration:
            b.dw += t * dt;
            break;
    }
    bodyWatch_[b.index].pending = true;
}

glm::vec3 PhysicsWorld::centerOfMass(const BodyRec& b) const {
    return toGlm(b.rb->getCenterOfMassPosition());
}

}  // namespace rd::phys
