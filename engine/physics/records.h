#pragma once
// What the world keeps for each body and collider that is in it. Owned by PhysicsWorld; the
// components point at their record while they are in the world and nowhere else.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics.h"

namespace rd::phys {

class PhysicsWorld;
struct BodyRec;

/// Tags in btCollisionObject::getUserIndex, telling what getUserPointer points at.
enum ObjectTag : int { TagForeign = -1, TagStatic = 1, TagBody = 2 };

/// The values a collider's shape was built from; a difference means the shape is rebuilt.
struct ShapeParams {
    ColliderShape kind = ColliderShape::Box;
    glm::vec3 center{0.0f};
    glm::vec3 dims{0.0f};  // box size; sphere (radius, 0, 0); capsule (radius, height, 0)
    glm::vec3 scale{1.0f};
    int revision = 0;  // meshes
    bool operator==(const ShapeParams&) const = default;
};

struct ColliderRec {
    Collider* comp = nullptr;
    PhysicsWorld* world = nullptr;
    std::uint64_t serial = 0;                 // the component's, for stable orders
    glm::vec3 center{0.0f};                   // in the object's space, as the shape was built
    std::unique_ptr<btCollisionShape> shape;  // null: nothing to collide with (empty mesh)
    std::unique_ptr<btTriangleMesh> mesh;
    /// Radius of a sphere that fits inside the shape (for sweeping fast bodies).
    float innerRadius = 0;
    BodyRec* body = nullptr;              // owner, or null when static
    const SceneObject* object = nullptr;  // the component's (it never changes)
    /// On its body's own object: it moves with the body, never within it (set with body).
    bool onBodyObject = false;
    /// Whether components on the object hear of contacts, as of its components' version (kept
    /// plus one; 0: not looked yet): a crowd's contacts ask every step.
    std::uint64_t hearsAt = 0;
    bool hearsEnter = false, hearsStay = false;
    btTransform inBody = btTransform::getIdentity();  // pose in the body's object frame, when in a body
    std::unique_ptr<btCollisionObject> solo;          // the static object, when static
    btDbvtNode* staticLeaf = nullptr;                 // its bounds in the world's tree of statics
    int layer = 0;
    size_t index = 0;  // in PhysicsWorld::colliders_ and watch_
};

/// What each step reads of a collider to notice changes made by code, kept in one array so
/// that the poll of a big level touches as little memory as it can.
/// The entry mirrors what the step of a collider that moves with its body compares (object,
/// layer, how it belongs to its body), so that such a step never visits the record.
struct ColliderWatch {
    const Transform* transform = nullptr;
    const Collider* comp = nullptr;
    const void* fields = nullptr;         // the component's shape fields, fetched ahead
    const SceneObject* object = nullptr;  // the component's (ColliderRec::object)
    ColliderShape kind = ColliderShape::Box;
    int layer = 0;  // ColliderRec::layer
    std::uint64_t seenVersion = 0;
    ShapeParams params;     // what the shape was built from
    bool withBody = false;  // on its body's own object (ColliderRec: body && onBodyObject)
};

/// Rigidbody settings as last applied to Bullet.
struct BodyParams {
    float mass = 0, drag = 0, angularDrag = 0, step = 0;
    bool useGravity = false, isKinematic = false, freezeRotation = false, pushesBodies = true;
    CollisionDetection detection = CollisionDetection::Discrete;
    bool operator==(const BodyParams&) const = default;
};

struct BodyRec {
    Rigidbody* comp = nullptr;
    PhysicsWorld* world = nullptr;
    std::uint64_t serial = 0;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;  // with two or more colliders
    std::vector<ColliderRec*> colliders;        // by serial; compound children in this order
    /// The body's frame in its object's frame (unscaled). A single collider makes the body
    /// frame its own centre; a compound keeps the object's frame.
    btTransform offset = btTransform::getIdentity();
    BodyParams applied;
    bool shapeDirty = false;
    bool inDynamicsWorld = false;
    // Velocity changes asked for since the last step.
    glm::vec3 dv{0.0f};
    glm::vec3 angularImpulse{0.0f};  // needs the inverse inertia
    glm::vec3 dw{0.0f};
    size_t index = 0;  // in PhysicsWorld::bodies_
};

/// What each step reads and writes of a body, kept in one array (parallel to the bodies) so
/// that the walk over a crowd's bodies reads a few packed lines instead of each body's
/// record, component and object through their own pointers: a step that only places bodies
/// and writes them back never visits the records.
struct BodyWatch {
    Transform* transform = nullptr;  // the body's object's
    const Rigidbody* comp = nullptr;
    BodyRec* rec = nullptr;
    btRigidBody* rb = nullptr;
    std::uint64_t seenVersion = 0;  // of the transform, as last placed in Bullet or written back
    BodyParams applied;             // a copy of the record's, for the per-step comparison
    bool pending = false;           // velocity changes asked for since the last step
    bool inWorld = false;           // in Bullet's dynamics world
    /// Whether the record's offset turns (most do not: a capsule's centre is only shifted), so
    /// that the per-step conversions between the object's and the body's frames skip a matrix
    /// product and read the offset's origin from here.
    bool offsetTurns = false;
    glm::vec3 offsetOrigin{0.0f};
    glm::vec3 preStepVelocity{0.0f};  // for the contacts of the step
    /// The watch entry (in PhysicsWorld::watch_) of the body's only collider, or none: written
    /// back with the body without a visit to the collider list.
    static constexpr std::uint32_t noCollider = 0xFFFFFFFFu;
    std::uint32_t soleCollider = noCollider;
};

}  // namespace rd::phys
