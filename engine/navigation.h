#pragma once
// Walking on the level: the navigation mesh of the active scene, path queries, and agents that
// move their objects along paths over it.
//
// The mesh is built from the scene's static geometry when the scene loads (or the first time
// something needs it): every enabled BoxCollider, SphereCollider and CapsuleCollider on an active
// object with no Rigidbody on it or an ancestor, and every enabled MeshCollider (always static).
// The agent size it is built for comes from the scene file's settings:
//     "settings": {"navigation": {"agentRadius": 0.5, "agentHeight": 2, "maxClimb": 0.4, "maxSlope": 45}}
// (optional, also "cellSize" and "cellHeight"; left-out keys keep these defaults). Built meshes
// are cached under the data folder's "navcache", keyed by the geometry and settings, so a scene
// loaded again skips the build.
//
// Agents move in the animation phase of the frame (see engine/scene.h), on the main thread. The
// crowd plans and steers at a steady 30 steps a second, whatever the frame rate; in the frames
// between its steps each object moves on at the speed its agent last moved, so what an agent
// reports (velocity, remaining distance, path) is that of the last step.
// Distances are in scene units, speeds in units per second, angles in degrees; y is up.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/registration.h"
#include "engine/scenario_steps.h"
#include "engine/scene.h"

namespace rd {

class NavigationSystem;
class Rigidbody;
class TypeRegistry;

/// Moves its object over the navigation mesh towards a destination, steering around other agents.
///
/// While it is enabled and its object active, the agent owns its object's position (the mesh
/// point plus baseOffset) and turns the object about y towards where it is going, at most
/// angularSpeed degrees per second. Code that moves the object more than a unit teleports the
/// agent there (warp); smaller nudges, such as physics contacts, are overridden.
///
/// A simulated Rigidbody on the same object takes the agent's velocity at every move, so
/// gravity and contacts build up no speed of their own; switching the agent off leaves the body
/// at rest where the agent put it.
///
/// Disabled (or with its object inactive) it leaves the object alone and takes no part in the
/// crowd; enabled again, it stands where the object is now and keeps its destination and stopped
/// flag, heading on from there.
///
/// Field changes (speed, acceleration, ...) take effect at the agent's next move.
class NavMeshAgent : public Component {
    RD_COMPONENT(NavMeshAgent)
public:
    /// Top speed along the path, units per second; >= 0.
    float speed = 3.5f;
    /// Turning speed about y, degrees per second.
    float angularSpeed = 120;
    /// Units per second squared, for speeding up and braking; > 0.
    float acceleration = 8;
    /// Comes to rest this far before the destination; >= 0.
    float stoppingDistance = 0;
    /// Keeps other agents this far away; > 0.
    float radius = 0.5f;
    /// > 0.
    float height = 2;
    /// The object stands this far above the mesh surface.
    float baseOffset = 0;

    NavMeshAgent();
    ~NavMeshAgent() override;

    /// Plans a path to the mesh point nearest p. False when the agent is not on a mesh (disabled,
    /// no mesh in the scene: logged as a warning) or p is off the mesh; the previous destination
    /// then stands. Right after a new destination the path is pending for at least one move.
    bool setDestination(const glm::vec3& p);
    /// The destination as last set, or the object's position when there is none.
    glm::vec3 destination() const;
    /// Forgets the destination; the agent slows to a halt.
    void resetPath();

    /// A stopped agent stands still (at once) but keeps its destination and path.
    bool isStopped() const { return stopped_; }
    void setIsStopped(bool stopped);
    void stop() { setIsStopped(true); }
    void resume() { setIsStopped(false); }

    /// Distance left along the path; the straight-line distance while the path is pending or the
    /// agent is off the mesh; 0 without a destination.
    float remainingDistance() const;
    /// True from a new destination until its path is planned.
    bool pathPending() const;
    /// True while the agent has a path (complete or partial) to follow.
    bool hasPath() const;
    /// World velocity, units per second (zero when off the mesh).
    glm::vec3 velocity() const;
    /// True while the agent stands on a navigation mesh and moves.
    bool isOnNavMesh() const { return agentId_ != 0; }

    /// Moves the agent and its object to the mesh point nearest p at once, at rest, and replans
    /// towards the destination from there. False (nothing moves) when the agent is not on a mesh
    /// or p is off it.
    bool warp(const glm::vec3& p);

    void onEnable() override;
    void onDisable() override;

private:
    friend class NavigationSystem;
    NavigationSystem& system() const;

    // What the system reads of every agent every frame comes first, next to the fields above,
    // so that a crowd's agents cost as few cache lines as they can.
    std::uint32_t agentId_ = 0;  // the crowd agent, 0 when not placed
    // The settings last handed to the crowd, to notice field changes cheaply.
    float applied_[5] = {-1, -1, -1, -1, -1};
    // What the agent last wrote to its transform, to notice code moving the object.
    glm::vec3 writtenPosition_{0.0f};
    std::uint64_t writtenVersion_ = 0;
    // The object's Rigidbody (or null) as found at that components version of the object.
    Rigidbody* body_ = nullptr;
    std::uint64_t bodyLookedUpAt_ = ~std::uint64_t{0};
    mutable NavigationSystem* system_ = nullptr;  // the engine's; lives longer than any component
    bool listed_ = false;                         // among the system's enabled agents
    bool stopped_ = false;
    bool hasDestination_ = false;
    bool warned_ = false;  // one warning per placement problem, not one per frame
    glm::vec3 destination_{0.0f};
};

/// Queries on the active scene's navigation mesh.
class Navigation {
public:
    /// The corners of the shortest path from `from` to `to`, both snapped to the mesh: from the
    /// snapped start to the snapped end. Nullopt when there is no mesh, either point is off it
    /// (more than about an agent height above or below, or two radii beside it) or the end cannot
    /// be reached.
    static std::optional<std::vector<glm::vec3>> findPath(const glm::vec3& from, const glm::vec3& to);
    /// The mesh point nearest p, or nullopt when p is off the mesh or there is none.
    static std::optional<glm::vec3> nearestPoint(const glm::vec3& p);
    /// True when the active scene has a navigation mesh.
    static bool hasMesh();
};

/// Adds NavMeshAgent to a type registry (scene data names it).
void registerNavigationTypes(TypeRegistry& types);

/// Registers "navpath" ({from, to}), which emits "navpath" with corners: a list of [x, y, z]
/// points rounded to 4 decimals, or null when there is no path.
void addNavigationScenarioSteps(ScenarioSteps& steps);

/// The navigation kind's one registration call: NavMeshAgent; the step "navpath".
void registerNavigation(const Registration& r);

}  // namespace rd
