#pragma once
// Rigid bodies, colliders, contacts and queries: the game's view of the physics world.
//
// A collider joins the world while it is enabled and its object is active in the hierarchy. It
// belongs to the nearest Rigidbody on its object or an ancestor; without one it is static level
// geometry. Each fixed step (see engine/scene.h) the world takes placements that code changed
// (a moved or teleported object, a kinematic body following its object), simulates one step,
// moves the objects of simulated bodies, and then calls onCollisionEnter for contacts that are
// new and onCollisionStay for contacts that persist. Contacts are per pair of colliders and go,
// in a fixed order, to the active and enabled components of each collider's object and (when it
// is another one) of its body's object. They are delivered after Bullet is done with the step,
// so a hook may deactivate, destroy or move anything; an object deactivated by one hook hears of
// no further contacts. A swept (fast) body that strikes something stops where it struck for the
// rest of that step. Everything runs on the main thread.
//
// Units: scene units, seconds, kilograms; angles of rotation in radians per second.
#include <cstdint>
#include <glm/glm.hpp>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/registration.h"
#include "engine/scene.h"

class btRigidBody;

namespace rd {

namespace phys {
struct BodyRec;
struct ColliderRec;
class PhysicsWorld;
}  // namespace phys

class Collider;
class Rigidbody;

/// A 32-bit set of layers (bit i = layer i). In data: an integer, or a list of layer names.
struct LayerMask {
    std::uint32_t value = 0;

    LayerMask() = default;
    constexpr LayerMask(std::uint32_t bits) : value(bits) {}
    operator std::uint32_t() const { return value; }

    /// The mask of the named layers of the current engine; unknown names are logged and skipped.
    static LayerMask getMask(std::initializer_list<std::string_view> names);
    static LayerMask getMask(const std::vector<std::string>& names);
    /// The layer index of a name, or -1.
    static int nameToLayer(std::string_view name);
    static constexpr std::uint32_t everything = 0xFFFFFFFFu;
    /// Every layer except "Ignore Raycast" (2): what queries hit when no mask is given.
    static constexpr std::uint32_t defaultRaycastLayers = ~(1u << 2);
};

template <>
struct FieldCodec<LayerMask> : PlainCodec<LayerMask> {
    static const char* typeName() { return "layerMask"; }
    static void save(const LayerMask& v, const SaveContext&, json& out) { detail::jsonSetInt(out, v.value); }
    static void load(LayerMask& v, const json& j, LoadContext&);
};

/// How addForce changes a body's velocity (m = mass, dt = the fixed step).
enum class ForceMode {
    Force,           ///< a force acting for one step: dv = F / m * dt (the default)
    Impulse,         ///< dv = F / m
    VelocityChange,  ///< dv = F
    Acceleration,    ///< dv = F * dt
};
RD_ENUM_NAMES(ForceMode, {ForceMode::Force, "Force"}, {ForceMode::Impulse, "Impulse"},
              {ForceMode::VelocityChange, "VelocityChange"}, {ForceMode::Acceleration, "Acceleration"})

/// Continuous: a body that moves more than half its own size in one step is swept along its
/// path, so that small fast bodies (projectiles) cannot pass through thin walls. Slow bodies
/// cost nothing extra. Discrete: never swept.
enum class CollisionDetection { Discrete, Continuous };
RD_ENUM_NAMES(CollisionDetection, {CollisionDetection::Discrete, "Discrete"},
              {CollisionDetection::Continuous, "Continuous"})

/// A simulated body. Its shape is made of the enabled colliders on its object and on the
/// descendants that have no Rigidbody of their own. Fields may be changed at any time; the
/// world applies them before the next step.
class Rigidbody : public Component {
    RD_COMPONENT(Rigidbody)
public:
    /// Kilograms; values below 1e-7 count as 1e-7.
    float mass = 1;
    /// Linear damping: each step, velocity *= 1 / (1 + drag * dt).
    float drag = 0;
    /// Angular damping, the same way.
    float angularDrag = 0.05f;
    bool useGravity = true;
    /// Moved only by code (it follows its object) and pushes dynamic bodies; forces are ignored.
    bool isKinematic = false;
    /// Contacts never turn the body.
    bool freezeRotation = false;
    CollisionDetection collisionDetection = CollisionDetection::Continuous;
    /// Off for a body that only reports what it strikes (a projectile): its contacts are still
    /// reported to both sides and it is still swept, but what it strikes is not pushed.
    bool pushesBodies = true;

    ~Rigidbody() override;

    /// World velocity, units per second (what the last step left, plus changes made since).
    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    /// World angular velocity, radians per second.
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(const glm::vec3& w);
    /// Applied at the next step (see ForceMode). Ignored by kinematic bodies.
    void addForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    /// A force at a world point: also turns the body about its centre of mass.
    void addForceAtPosition(const glm::vec3& force, const glm::vec3& point,
                            ForceMode mode = ForceMode::Force);
    void addTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    /// World centre of mass (the object's position while the body is not in the world).
    glm::vec3 worldCenterOfMass() const;
    /// True while the body takes part in the simulation.
    bool inWorld() const { return rec_ != nullptr; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class phys::PhysicsWorld;
    phys::BodyRec* rec_ = nullptr;
    // The record's Bullet body (set with rec_): an agent sets the velocity of its body every
    // frame, without a visit to the record.
    btRigidBody* rb_ = nullptr;
    // Kept while the body is out of the world, handed over when it joins.
    glm::vec3 velocity_{0.0f};
    glm::vec3 angularVelocity_{0.0f};
};

/// The shape kinds, for the world's use.
enum class ColliderShape { Box, Sphere, Capsule, Mesh };

/// Base of the collider components. The collider takes its object's layer; its `enabled` flag
/// (the component's) takes it in and out of the world.
class Collider : public Component {
    RD_COMPONENT(Collider)
public:
    ~Collider() override;
    virtual ColliderShape shape() const = 0;
    /// The body this collider belongs to in the world, or nullptr when static or not in the world.
    Rigidbody* attachedRigidbody() const;
    bool inWorld() const { return rec_ != nullptr; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class phys::PhysicsWorld;
    phys::ColliderRec* rec_ = nullptr;
};

/// A box of `size` around `center` (in the object's space, scaled with it).
class BoxCollider : public Collider {
    RD_DERIVED_COMPONENT(BoxCollider, Collider)
public:
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
    ColliderShape shape() const override { return ColliderShape::Box; }
};

/// A sphere; the radius scales with the largest scale component.
class SphereCollider : public Collider {
    RD_DERIVED_COMPONENT(SphereCollider, Collider)
public:
    glm::vec3 center{0.0f};
    float radius = 0.5f;
    ColliderShape shape() const override { return ColliderShape::Sphere; }
};

/// A capsule along the object's y axis: `height` from end to end (taken as at least 2 *
/// radius). Height, radius and centre may change at run time; the shape is rebuilt.
class CapsuleCollider : public Collider {
    RD_DERIVED_COMPONENT(CapsuleCollider, Collider)
public:
    glm::vec3 center{0.0f};
    float radius = 0.5f;
    float height = 2;
    ColliderShape shape() const override { return ColliderShape::Capsule; }
};

/// Static triangle geometry for levels: `vertices` in the object's space and `indices`, three
/// per triangle. Always static, even under a Rigidbody. Out-of-range indices are refused with
/// an error naming the object. Change the geometry through setMesh so the world notices.
class MeshCollider : public Collider {
    RD_DERIVED_COMPONENT(MeshCollider, Collider)
public:
    std::vector<glm::vec3> vertices;
    std::vector<int> indices;
    ColliderShape shape() const override { return ColliderShape::Mesh; }

    void setMesh(std::vector<glm::vec3> vertices, std::vector<int> indices);
    /// A closed box of `size` around `center`, faces outward.
    void setBox(const glm::vec3& size, const glm::vec3& center = glm::vec3(0.0f));
    int revision() const { return revision_; }

private:
    int revision_ = 0;
};

/// One point of a contact, in world space.
struct ContactPoint {
    glm::vec3 point{0.0f};
    /// Points away from the other collider, toward the receiver's.
    glm::vec3 normal{0.0f};
    /// Negative when the shapes overlap.
    float separation = 0;
};

/// A contact as one side sees it, passed to onCollisionEnter / onCollisionStay. Pointers are
/// valid during the hook only.
struct Collision {
    /// The receiver's collider.
    Collider* thisCollider = nullptr;
    /// The other collider, its object, and its body and the body's object (null when static).
    Collider* collider = nullptr;
    SceneObject* object = nullptr;
    Rigidbody* rigidbody = nullptr;
    SceneObject* rigidbodyObject = nullptr;
    std::vector<ContactPoint> contacts;
    /// The other side's velocity minus the receiver's, before the step, units per second.
    glm::vec3 relativeVelocity{0.0f};

    /// The other side as a thing that was struck: its body's object, else its collider's object.
    SceneObject& hitObject() const { return rigidbodyObject ? *rigidbodyObject : *object; }
};

/// The closest hit of a ray or line cast.
struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    /// From the ray's origin to the point.
    float distance = 0;
    Collider* collider = nullptr;
    /// The collider's object.
    SceneObject* object = nullptr;
    /// The collider's body and the body's object (null when static).
    Rigidbody* rigidbody = nullptr;
    SceneObject* rigidbodyObject = nullptr;
    Transform& transform() const { return object->transform(); }
};

/// What a sight line towards a target meets first (see Physics::sightLine).
enum class SightLine {
    Clear,    ///< nothing on the mask lies on the segment
    Target,   ///< one of the target's colliders comes first
    Blocked,  ///< something else comes first
};

/// Queries and settings of the current engine's physics world. Queries see enabled colliders
/// only, with the placements and layers of the last step (Physics::syncTransforms takes what
/// code changed since at once). A ray that starts inside a collider does not hit that collider.
class Physics {
public:
    /// The closest collider on the mask hit by the ray within maxDistance.
    static std::optional<RaycastHit> raycast(const glm::vec3& origin, const glm::vec3& direction,
                                             float maxDistance = 1e6f,
                                             std::uint32_t mask = LayerMask::defaultRaycastLayers);
    /// The closest hit on the segment from `from` to `to`.
    static std::optional<RaycastHit> linecast(const glm::vec3& from, const glm::vec3& to,
                                              std::uint32_t mask = LayerMask::defaultRaycastLayers);
    /// What linecast's closest hit would say about `target`: Target when the first collider
    /// hit is one of the target object's own (or, with `withDescendants`, one on a descendant),
    /// Blocked when it is another, Clear when nothing is hit. Cheaper than the linecast: it
    /// finds where the segment enters the target, then looks for anything before that point,
    /// the static level first, and stops at the first.
    static SightLine sightLine(const glm::vec3& from, const glm::vec3& to, const SceneObject& target,
                               std::uint32_t mask = LayerMask::defaultRaycastLayers,
                               bool withDescendants = false);
    /// True when the first thing the segment hits is a collider on `target` itself.
    static bool linecastReaches(const glm::vec3& from, const glm::vec3& to, const SceneObject& target,
                                std::uint32_t mask = LayerMask::defaultRaycastLayers) {
        return sightLine(from, to, target, mask) == SightLine::Target;
    }
    /// Every collider on the mask that touches the sphere, once each, in creation order.
    static std::vector<Collider*> overlapSphere(const glm::vec3& center, float radius,
                                                std::uint32_t mask = LayerMask::everything);
    /// Stops (or restarts) contacts between two colliders, for as long as both exist.
    static void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
    static bool isCollisionIgnored(const Collider& a, const Collider& b);
    /// Stops (or restarts) contacts between every collider of two layers.
    static void ignoreLayerCollision(int layerA, int layerB, bool ignore = true);
    /// Units per second squared; (0, -9.81, 0) by default.
    static glm::vec3 gravity();
    static void setGravity(const glm::vec3& g);
    /// Takes placements changed by code into the world now, instead of at the next step.
    static void syncTransforms();
};

/// The physics kind's one registration call: Rigidbody, BoxCollider, SphereCollider, CapsuleCollider and
/// MeshCollider; the steps "raycast" and "overlap".
void registerPhysics(const Registration& r);

}  // namespace rd
