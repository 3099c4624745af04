#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/navmesh/navmesh.h"

class dtCrowd;
struct dtCrowdAgent;

namespace rd::nav {

/// An agent's own movement settings. Distances in units, speeds in units per second.
struct AgentParams {
    float radius = 0.5f;            ///< keeps other agents this far; > 0
    float height = 2.0f;            ///< > 0
    float speed = 3.5f;             ///< top speed along the path; >= 0
    float acceleration = 8.0f;      ///< units/s^2, also used for braking; > 0
    float stoppingDistance = 0.0f;  ///< arrives (and comes to rest) this far before the destination; >= 0

    /// Empty when usable; otherwise the first bad field with its range.
    std::string validate() const;
};

/// Handle to an agent of a Crowd: a slot and its generation, so a handle kept after its agent was
/// removed reads as unknown instead of reaching a newer agent in the same slot.
struct AgentId {
    uint32_t value = 0;  ///< 0 is no agent
    explicit operator bool() const { return value != 0; }
    bool operator==(const AgentId&) const = default;
};

/// Where an agent's path stands.
enum class PathStatus {
    None,      ///< no destination
    Pending,   ///< a new destination is being planned
    Complete,  ///< the path leads to the destination
    Partial,   ///< the destination cannot be reached; the path leads as close as the mesh allows
    Failed,    ///< no path at all (the agent has lost the mesh)
};

/// Crowd-wide limits, fixed at creation.
struct CrowdSettings {
    int maxAgents = 128;          ///< [1, 4096]
    float maxAgentRadius = 1.0f;  ///< largest radius used by any agent; sizes neighbour searches
};

/// Agents walking a NavMesh together: each follows its own path, steering around the others.
///
/// Destinations are snapped to the mesh as NavMesh queries are. A stopped agent keeps its
/// destination and path (and keeps replanning them when the destination changes) but stays put;
/// resuming continues along them. An agent brakes so that it comes to rest at its stopping distance
/// before the destination.
///
/// The mesh must outlive the crowd. Not thread-safe; call from the frame's navigation phase.
class Crowd {
public:
    ~Crowd();
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    /// Makes a crowd on `mesh`. Null with the reason in `error` (may be null) for bad settings.
    static std::unique_ptr<Crowd> create(NavMesh& mesh, const CrowdSettings& settings, std::string* error);
    const CrowdSettings& settings() const { return settings_; }
    /// Every agent slot is taken (settings().maxAgents of them).
    bool full() const;

    /// Adds an agent standing at the mesh point nearest `position`. A null id, with the reason in
    /// `error` (may be null), when the position is off the mesh, the params are bad or the crowd
    /// is full.
    AgentId addAgent(glm::vec3 position, const AgentParams& params, std::string* error = nullptr);
    /// Removes an agent; its id (and copies of it) become unknown. Unknown ids are ignored.
    void removeAgent(AgentId id);
    /// Whether `id` names a live agent.
    bool contains(AgentId id) const;
    /// Number of live agents.
    int agentCount() const;

    /// Changes an agent's params, keeping its place and path. False (nothing changed) for an
    /// unknown id or bad params.
    bool setParams(AgentId id, const AgentParams& params, std::string* error = nullptr);
    /// The agent's params (defaults for an unknown id).
    AgentParams params(AgentId id) const;

    /// Sets the destination and plans a path to it. False, keeping the previous destination, when
    /// the point is off the mesh or the id unknown. Setting the same destination again, or moving
    /// it a little each frame (a chase), keeps the current plan instead of starting over.
    bool setDestination(AgentId id, glm::vec3 destination);
    /// Forgets the destination; the agent slows to a halt.
    void clearDestination(AgentId id);
    /// The destination as given, if any.
    std::optional<glm::vec3> destination(AgentId id) const;

    /// Stops the agent on the spot (velocity zero at once); it keeps its destination. Once an
    /// update has seen it stopped, the others steer round it and keep off it instead of pushing it.
    void stop(AgentId id);
    /// Lets a stopped agent move on towards its destination.
    void resume(AgentId id);
    /// Whether the agent is stopped.
    bool isStopped(AgentId id) const;

    /// Moves the agent to the mesh point nearest `position` at once, at rest, and replans towards
    /// its destination from there (for an agent re-enabled where its object now stands). False,
    /// leaving it where it was, when the position is off the mesh or the id unknown.
    bool warp(AgentId id, glm::vec3 position);

    /// Advances every agent by `dt` seconds: path planning, steering, movement.
    void update(float dt);

    /// The agent's position on the mesh (zero for an unknown id).
    glm::vec3 position(AgentId id) const;
    /// The agent's velocity, units per second (zero for an unknown id).
    glm::vec3 velocity(AgentId id) const;
    /// How fast the agent actually moved over the last update, units per second: its velocity
    /// after others and walls pushed it (zero when it was just added, warped or stopped).
    glm::vec3 motion(AgentId id) const;
    /// Where an agent stands and how it moves, read together (the per-frame read of every agent).
    struct Placement {
        glm::vec3 position{0.0f};  ///< on the mesh
        glm::vec3 velocity{0.0f};  ///< units per second
        glm::vec3 motion{0.0f};    ///< as motion()
    };
    /// position(), velocity() and motion() at once (all zero for an unknown id).
    Placement placement(AgentId id) const;
    /// The next corner the agent is heading for (its position when it has none).
    glm::vec3 steeringTarget(AgentId id) const;

    /// The distance left along the path to the destination. While a path is pending it is the
    /// straight-line distance; for a partial path it is the way to the path's end plus the
    /// straight gap from there to the destination, so an agent that cannot get there never reads
    /// as arrived. Zero without a destination; under 1 cm reads as zero.
    float remainingDistance(AgentId id) const;
    /// True from a new destination until its path is planned.
    bool pathPending(AgentId id) const;
    /// True when the agent has a path (complete or partial) to follow.
    bool hasPath(AgentId id) const;
    /// Where the agent's path stands.
    PathStatus pathStatus(AgentId id) const;
    /// True when the path is complete and the remaining distance is at most the stopping distance.
    bool arrived(AgentId id) const;

private:
    struct Slot;
    Crowd(NavMesh& mesh, dtCrowd* crowd, const CrowdSettings& settings);
    const Slot* find(AgentId id) const;
    Slot* find(AgentId id);
    bool pending(const Slot& slot) const;
    bool partial(const Slot& slot) const;
    float distanceAlongPath(const Slot& slot) const;
    void requestMove(Slot& slot);
    void separate(int rounds);
    void applySpeed(Slot& slot);
    void capture(const Slot& slot);
    bool closing(const dtCrowdAgent& ag) const;

    NavMesh& mesh_;
    dtCrowd* crowd_;
    CrowdSettings settings_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> used_;  // indices of the used slots, ascending: updates visit only these
    // Per slot, what the frame reads of each agent, copied after every change: one small array
    // instead of a walk over the large DetourCrowd agents. With the id of the slot's agent (0
    // when free), so that placement() checks a handle without visiting the slot.
    struct Seen {
        Placement placement;
        uint32_t id = 0;
    };
    std::vector<Seen> placements_;
    int live_ = 0;
    std::vector<int> live_indices_;  // DetourCrowd indices of the live agents, gathered per update
    std::vector<int> resting_;       // of those, the ones that stand aside for the update
    unsigned updates_ = 0;
    // The last destination snapped to the mesh, with its polygon (0: none found).
    struct Snap {
        bool valid = false;
        float want[3] = {};
        float snapped[3] = {};
        std::uint32_t ref = 0;
    } snap_;
};

}  // namespace rd::nav
