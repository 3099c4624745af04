#pragma once
// The engine's navigation: the mesh of the active scene, the crowd walking on it, and the enabled
// NavMeshAgent components that the crowd's agents stand for.
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/navigation.h"
#include "engine/navmesh/crowd.h"
#include "engine/navmesh/navmesh.h"

namespace rd {

/// How the last build of a scene's mesh went (for tests and tools).
struct NavBuildReport {
    bool hasMesh = false;    ///< a mesh with at least one polygon is in use
    bool usedCache = false;  ///< it came from the cache folder instead of a build
    int polygons = 0;
    int triangles = 0;  ///< of the static geometry it was built from
};

/// Owns the navigation mesh and the crowd. Created on first use (every NavMeshAgent does so when
/// constructed, so that the after-load hook is in place before a scene with agents finishes
/// loading). Main thread only.
class NavigationSystem : public EngineService {
public:
    explicit NavigationSystem(Engine& engine);
    ~NavigationSystem() override;

    /// Builds the mesh of a scene's static geometry, or loads it from the cache, replacing the
    /// current one; every enabled agent is placed on it where its object stands. Returns whether
    /// a mesh is now in use (a scene without static geometry has none). Problems are logged.
    bool build(Scene& scene);
    /// Drops the mesh and crowd; agents stay enabled and wait for the next mesh.
    void clear();
    const NavBuildReport& lastBuild() const { return report_; }
    /// Where built meshes are cached: <data folder>/navcache.
    std::filesystem::path cacheDir() const;

    /// The mesh for queries, building the active scene's first if that has not been tried yet;
    /// nullptr when there is none.
    nav::NavMesh* mesh();
    /// The crowd, or nullptr without a mesh.
    nav::Crowd* crowd() { return crowd_.get(); }

    void animate(float dt) override;
    /// After animation (whose clips may move the object's children), before audio (which
    /// follows objects).
    int order() const override { return -50; }

    // ---- for NavMeshAgent ----
    void agentEnabled(NavMeshAgent& agent);
    void agentDisabled(NavMeshAgent& agent);
    /// Logs (once per agent problem) why the agent cannot take a destination.
    void warnNotPlaced(NavMeshAgent& agent);
    /// Writes the crowd agent's placement to its object now, turning it by up to `dt` seconds
    /// of its angular speed.
    void follow(NavMeshAgent& agent, float dt);

private:
    // Drops a mesh whose scene has been unloaded and builds the active scene's if not yet tried.
    void refresh();
    void place(NavMeshAgent& agent);
    // Makes a full crowd again with twice the room and moves its agents over; false at the most.
    bool growCrowd();
    void unplace(NavMeshAgent& agent);
    bool pushParams(NavMeshAgent& agent);
    // Between crowd steps: moves the object on from the agent's place at the speed it last moved.
    void glide(NavMeshAgent& agent, float dt);
    // Writes the object's position, the velocity `v` of its body and its facing.
    void put(NavMeshAgent& agent, const glm::vec3& target, const glm::vec3& v, float dt);
    // The Rigidbody on the agent's object, looked up again only when its components change.
    static Rigidbody* bodyOf(NavMeshAgent& agent);

    Engine& engine_;
    std::unique_ptr<nav::NavMesh> mesh_;
    std::unique_ptr<nav::Crowd> crowd_;
    int meshScene_ = 0;  // handle of the scene the current mesh (or its absence) belongs to
    NavBuildReport report_;
    std::vector<NavMeshAgent*> agents_;  // enabled ones, in enable order; each removes itself
    float unstepped_ = 0.0f;             // seconds of frames the crowd has not stepped yet
};

}  // namespace rd
