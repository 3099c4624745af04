#pragma once
// The physics world of one engine: a Bullet dynamics world, the records of the bodies and
// colliders in it, the ignored pairs and the layer matrix. Main thread only.
#include <btBulletDynamicsCommon.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/physics/contacts.h"
#include "engine/physics/records.h"

namespace rd::phys {

/// Bullet's dynamics world, with the predictive contacts of swept bodies readable.
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    const btAlignedObjectArray<btPersistentManifold*>& predictiveManifolds() const {
        return m_predictiveManifolds;
    }
};

class PhysicsWorld : public EngineService {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    /// One fixed step: take code moves, simulate, move objects, deliver contacts.
    void physicsStep(float step) override;
    void objectDestroyed(SceneObject& o) override;

    // ---- membership (from the components' onEnable / onDisable) ----
    void addBody(Rigidbody& b);
    void removeBody(Rigidbody& b);
    void addCollider(Collider& c);
    void removeCollider(Collider& c);

    // ---- bodies ----
    glm::vec3 velocity(const BodyRec& b) const;
    void setVelocity(BodyRec& b, const glm::vec3& v) { setVelocity(*b.rb, v); }
    static void setVelocity(btRigidBody& rb, const glm::vec3& v);
    glm::vec3 angularVelocity(const BodyRec& b) const;
    void setAngularVelocity(BodyRec& b, const glm::vec3& w);
    void addForce(BodyRec& b, const glm::vec3& f, ForceMode mode);
    void addTorque(BodyRec& b, const glm::vec3& t, ForceMode mode);
    glm::vec3 centerOfMass(const BodyRec& b) const;
    /// The body's velocity as the last step began (after the changes asked for before it).
    glm::vec3 preStepVelocity(const BodyRec& b) const { return bodyWatch_[b.index].preStepVelocity; }

    // ---- queries ----
    std::optional<RaycastHit> raycast(const glm::vec3& from, const glm::vec3& to, std::uint32_t mask);
    std::vector<Collider*> overlapSphere(const glm::vec3& center, float radius, std::uint32_t mask);
    /// See Physics::sightLine.
    SightLine sightLine(const glm::vec3& from, const glm::vec3& to, const SceneObject& target,
                        std::uint32_t mask, bool withDescendants);

    // ---- filtering ----
    void ignoreCollision(Collider& a, Collider& b, bool ignore);
    bool isIgnored(std::uint64_t serialA, std::uint64_t serialB) const;
    void ignoreLayerCollision(int a, int b, bool ignore);
    /// Applies the "layerCollisionMatrix" of a project file (see layer_matrix.cpp); a missing
    /// file or entry changes nothing, bad entries are logged with the file and path and skipped.
    void applyLayerMatrix(const std::filesystem::path& projectFile);
    /// Whether two colliders may touch (layers, ignored pairs).
    bool mayCollide(const ColliderRec& a, const ColliderRec& b) const;
    /// Whether the Bullet objects of two broadphase entries may touch through any of their
    /// colliders (true for objects that are not ours).
    bool mayCollide(const btBroadphaseProxy& a, const btBroadphaseProxy& b) const;

    glm::vec3 gravity() const { return gravity_; }
    void setGravity(const glm::vec3& g);
    /// Pushes placements that code changed (and changed fields) into Bullet.
    void syncFromScene();
    /// Rebuilds the bodies whose colliders changed (joins are gathered until the next step or
    /// query, so that a body and its colliders enabling together are built once).
    void flush();

    /// The collider behind a Bullet object and a compound child index (-1: unknown; then the
    /// child nearest the point). Null for objects that are not ours.
    ColliderRec* colliderOf(const btCollisionObject* o, int childIndex, const btVector3& point) const;

    DynamicsWorld& bullet() { return *world_; }
    Engine& engine() { return engine_; }
    float fixedStep() const { return engine_.clock().fixedStep; }

private:
    void attach(ColliderRec& c);
    void detach(ColliderRec& c);
    void addStatic(ColliderRec& c);
    void removeStatic(ColliderRec& c);
    BodyRec* ownerBodyOf(const Collider& c) const;
    void rebuildBody(BodyRec& b);
    void markDirty(BodyRec& b);
    void configureBody(BodyRec& b);
    void enterWorld(BodyRec& b);
    void leaveWorld(BodyRec& b);
    void placeBody(const BodyWatch& w);
    void setBody(ColliderRec& c, BodyRec* b);
    void noteSoleCollider(const BodyRec& b);
    void rewindSweptBodies();
    bool movedWithinBody(const ColliderRec& c) const;
    void writeBack();
    void syncCollider(size_t index);
    void refreshPair(btCollisionObject* a, btCollisionObject* b);
    btCollisionObject* objectOf(const ColliderRec& c) const;
    BodyParams paramsOf(const Rigidbody& r) const;
    void refreshSightBodies();

    // A body's broadphase box as the ray walk sees it, kept in one array so that a sight line
    // reads the bodies' bounds without touching each body.
    struct SightBody {
        btVector3 lo, hi;
        std::uint32_t layers;
        const btCollisionObject* object;
    };

    Engine& engine_;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> capsuleBox_, boxCapsule_;  // outlive the dispatcher
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btOverlapFilterCallback> filter_;
    std::unique_ptr<DynamicsWorld> world_;
    std::unique_ptr<btSphereShape> noShape_;  // for bodies without colliders

    std::vector<std::unique_ptr<BodyRec>> bodies_;
    std::vector<BodyWatch> bodyWatch_;  // parallel to bodies_
    std::vector<std::unique_ptr<ColliderRec>> colliders_;
    std::vector<ColliderWatch> watch_;  // parallel to colliders_
    std::vector<BodyRec*> dirty_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> ignored_;
    std::uint32_t layerMatrix_[32];
    bool layerMatrixFull_ = true;
    glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
    ContactTracker contacts_;
    btDbvt statics_;  // the static colliders' bounds: sight lines try the level before the bodies
    std::vector<SightBody> sightBodies_;
    // The bodies on a mask, for the few masks sight lines use (an enemy's mask passes over
    // the other enemies without reading their boxes).
    struct SightMasked {
        std::uint32_t mask = 0;
        bool valid = false;
        std::vector<std::uint32_t> bodies;  // indices in sightBodies_
    };
    SightMasked sightMasked_[4];
    size_t sightMaskedNext_ = 0;
    const std::vector<std::uint32_t>& sightBodiesOn(std::uint32_t mask);
    bool inStep_ = false;     // syncFromScene runs as the step's first part
    bool sightStale_ = true;  // the bodies' bounds changed since sightBodies_ was taken
    std::vector<const btDbvtNode*> sightStack_;
    std::vector<const ColliderRec*> sightTargets_;
};

/// The current engine's world (created on first use).
PhysicsWorld& currentWorld();

}  // namespace rd::phys
