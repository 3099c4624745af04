// The physics components: their descriptions for data, and their hooks, which hand them to
// the world of their engine.
#include <utility>

#include "engine/physics/bt_convert.h"
#include "engine/physics/physics_world.h"

namespace rd {

namespace {
// Needed only on the way in, by the onEnable hooks. Removal goes through rec_->world instead, so a
// destructor need not walk from object to engine to service.
phys::PhysicsWorld& worldOf(const Component& c) { return c.object().engine().service<phys::PhysicsWorld>(); }
}  // namespace

// ---- Rigidbody ----

void Rigidbody::describe(Describe<Rigidbody>& d) {
    // The names given here are the keys a value is found by in data, so renaming one breaks data
    // that uses it. The stored velocities are not among them and are set by code.
    d.field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("useGravity", &Rigidbody::useGravity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("freezeRotation", &Rigidbody::freezeRotation)
        .field("collisionDetection", &Rigidbody::collisionDetection)
        .field("pushesBodies", &Rigidbody::pushesBodies);
}

Rigidbody::~Rigidbody() {
    // Covers a body destroyed while it still has a record. The check is needed because one that
    // was never enabled has no world to leave.
    if (rec_) rec_->world->removeBody(*this);
}

void Rigidbody::onEnable() { worldOf(*this).addBody(*this); }
void Rigidbody::onDisable() {
    if (rec_) rec_->world->removeBody(*this);
}

// With no Bullet body to ask, this returns velocity_, the value setVelocity stores in that same
// case, so a set followed by a get agrees either way.
glm::vec3 Rigidbody::velocity() const { return rb_ ? phys::toGlm(rb_->getLinearVelocity()) : velocity_; }

void Rigidbody::setVelocity(const glm::vec3& v) {
    if (rb_)
        phys::PhysicsWorld::setVelocity(*rb_, v);
    else
        velocity_ = v;
}

glm::vec3 Rigidbody::angularVelocity() const {
    return rec_ ? rec_->world->angularVelocity(*rec_) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(const glm::vec3& w) {
    if (rec_)
        rec_->world->setAngularVelocity(*rec_, w);
    else
        angularVelocity_ = w;
}

void Rigidbody::addForce(const glm::vec3& force, ForceMode mode) {
    // Unlike a velocity, a force given without a record is dropped, not kept for later: enable the
    // body before pushing it.
    if (rec_) rec_->world->addForce(*rec_, force, mode);
}

void Rigidbody::addForceAtPosition(const glm::vec3& force, const glm::vec3& point, ForceMode mode) {
    if (!rec_) return;
    rec_->world->addForce(*rec_, force, mode);
    // A force off the centre equals the same force through the centre plus a torque of arm x
    // force. For example, (0, 0, 10) applied 2 units along +x from the centre adds a torque of (0,
    // -20, 0).
    rec_->world->addTorque(*rec_, glm::cross(point - worldCenterOfMass(), force), mode);
}

void Rigidbody::addTorque(const glm::vec3& torque, ForceMode mode) {
    if (rec_) rec_->world->addTorque(*rec_, torque, mode);
}

glm::vec3 Rigidbody::worldCenterOfMass() const {
    // Without a record the object's own position stands in, whatever the offsets of its colliders.
    if (!rec_) return transform().position();
    rec_->world->flush();
    return rec_->world->centerOfMass(*rec_);
}

// ---- colliders ----

void Collider::describe(Describe<Collider>&) {}

Collider::~Collider() {
    if (rec_) rec_->world->removeCollider(*this);
}

void Collider::onEnable() { worldOf(*this).addCollider(*this); }
void Collider::onDisable() {
    if (rec_) rec_->world->removeCollider(*this);
}

// Null both for a collider without a record and for one whose record belongs to no body, such as a
// static floor.
Rigidbody* Collider::attachedRigidbody() const { return rec_ && rec_->body ? rec_->body->comp : nullptr; }

void BoxCollider::describe(Describe<BoxCollider>& d) {
    d.field("center", &BoxCollider::center).field("size", &BoxCollider::size);
}

void SphereCollider::describe(Describe<SphereCollider>& d) {
    d.field("center", &SphereCollider::center).field("radius", &SphereCollider::radius);
}

void CapsuleCollider::describe(Describe<CapsuleCollider>& d) {
    d.field("center", &CapsuleCollider::center)
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height);
}

void MeshCollider::describe(Describe<MeshCollider>& d) {
    d.field("vertices", &MeshCollider::vertices).field("indices", &MeshCollider::indices);
}

void MeshCollider::setMesh(std::vector<glm::vec3> v, std::vector<int> i) {
    vertices = std::move(v);
    indices = std::move(i);
    // The count tells one mesh from the next. Writing vertices or indices directly leaves it
    // unchanged, so a replacement should come through here.
    ++revision_;
}

void MeshCollider::setBox(const glm::vec3& size, const glm::vec3& c) {
    glm::vec3 h = size * 0.5f;
    std::vector<glm::vec3> v;
    // The bits of k pick the corner's signs: bit 0 for x, bit 1 for y, bit 2 for z. With size (2,
    // 4, 6) about the origin, k = 5 gives (1, -2, 3). The index table below relies on this
    // numbering.
    for (int k = 0; k < 8; ++k)
        v.push_back(c + glm::vec3(k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z));
    // Two triangles per face, (b - a) x (c - a) pointing out of the box.
    setMesh(std::move(v), {0, 2, 1, 1, 2, 3,    // -z
                           4, 5, 6, 5, 7, 6,    // +z
                           0, 1, 4, 1, 5, 4,    // -y
                           2, 6, 3, 3, 6, 7,    // +y
                           0, 4, 2, 2, 4, 6,    // -x
                           1, 3, 5, 3, 7, 5});  // +x
}

}  // namespace rd
