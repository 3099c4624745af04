#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/navmesh/nav_geometry.h"
#include "engine/navmesh/nav_settings.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;
struct dtNavMeshParams;

namespace rd::nav {

namespace detail {
class TileData;
}

/// Where a straight walk over the mesh surface stops.
struct NavRayHit {
    bool hit = false;        ///< true when a mesh border blocks the walk before its end
    float fraction = 1.0f;   ///< 0..1 along from -> to where the walk stops (1 when clear)
    glm::vec3 point{0.0f};   ///< where the walk stops, on the mesh surface
    glm::vec3 normal{0.0f};  ///< horizontal normal of the blocking border (zero when clear)
};

/// A tiled navigation mesh over a level's static geometry, with path and point queries.
///
/// Points handed to queries are first snapped to the mesh within searchExtents() of them (a box of
/// half size 2 * agentRadius + cellSize across and agentHeight up and down); a point with no mesh
/// within that box is off the mesh.
///
/// Not thread-safe: queries share one scratch search state. Move-only by unique_ptr.
class NavMesh {
public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    /// Builds a mesh. Null with the reason in `error` (may be null) when the geometry or settings
    /// are invalid or the build fails. Geometry with no walkable floor gives an empty mesh.
    static std::unique_ptr<NavMesh> build(const NavGeometry& geometry, const NavSettings& settings,
                                          std::string* error);

    /// Loads the mesh for (geometry, settings) from `cacheDir` when a sound cache file for them is
    /// there; otherwise builds it and writes the file (temp file, then rename, so readers never see
    /// half a file). A damaged or mismatching file is rebuilt and replaced. `usedCache` (may be
    /// null) tells whether the build was skipped. Null with `error` set when the build fails; when
    /// the mesh was built but the file could not be written, the mesh is returned and `error`
    /// holds the reason as a warning.
    static std::unique_ptr<NavMesh> loadOrBuild(const NavGeometry& geometry, const NavSettings& settings,
                                                const std::filesystem::path& cacheDir, bool* usedCache,
                                                std::string* error);

    /// The cache key of (geometry, settings): a 64-bit FNV-1a hash over the triangles, every
    /// setting that changes the result, and the data format versions.
    static uint64_t cacheKey(const NavGeometry& geometry, const NavSettings& settings);

    /// The cache file name for a key: "navmesh-<16 hex digits>.bin".
    static std::string cacheFileName(uint64_t key);

    /// The mesh as a self-checking byte block (little-endian, for this machine's cache).
    std::vector<uint8_t> serialize() const;

    /// Rebuilds a mesh from serialize()'s bytes. Null with the reason in `error` (may be null)
    /// for anything damaged, truncated or inconsistent; never reads out of bounds.
    static std::unique_ptr<NavMesh> deserialize(std::span<const uint8_t> bytes, std::string* error);

    /// The corners of the shortest path from `from` to `to` (both snapped to the mesh), starting at
    /// the snapped start and ending at the snapped end. No path (nullopt) when either point is off
    /// the mesh or the end cannot be reached from the start; a search that gives up before the end
    /// (more than 8192 polygons explored or 2048 on the path) counts as unreachable too, so a
    /// returned path always ends where asked.
    std::optional<std::vector<glm::vec3>> findPath(glm::vec3 from, glm::vec3 to);

    /// The mesh point nearest to `p`, or nullopt when `p` is off the mesh.
    std::optional<glm::vec3> nearestPoint(glm::vec3 p);

    /// Walks straight from `from` (snapped) towards `to` over the mesh surface, as far as the mesh
    /// allows. Nullopt when `from` is off the mesh.
    std::optional<NavRayHit> raycast(glm::vec3 from, glm::vec3 to);

    /// The settings the mesh was built with.
    const NavSettings& settings() const;
    /// The half size of the box points are snapped within.
    glm::vec3 searchExtents() const;
    /// The key of the geometry and settings the mesh was built from (see cacheKey()).
    uint64_t key() const;
    /// Number of non-empty tiles.
    int tileCount() const;
    /// Number of polygons over all tiles.
    int polygonCount() const;

    /// The Detour objects, for the crowd and for benchmarks. Owned by this mesh.
    dtNavMesh* detourMesh() const;
    dtNavMeshQuery* detourQuery() const;
    const dtQueryFilter& detourFilter() const;

private:
    NavMesh();
    // Makes a mesh of built or loaded tiles, taking them over (those added are released).
    static std::unique_ptr<NavMesh> assemble(const NavSettings& settings, uint64_t key,
                                             const dtNavMeshParams& params,
                                             std::vector<detail::TileData>& tiles, std::string* error);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rd::nav
