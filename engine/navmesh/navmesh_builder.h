#pragma once

// The voxel pipeline that turns level triangles into Detour tile data. Private to the navigation
// folder: the game sees NavMesh only.

#include <string>
#include <vector>

#include <DetourNavMesh.h>

#include "engine/navmesh/nav_geometry.h"
#include "engine/navmesh/nav_settings.h"

namespace rd::nav::detail {

/// One tile's Detour data block, owned until released (freed with dtFree).
class TileData {
public:
    TileData() = default;
    /// Takes over a block allocated with dtAlloc.
    TileData(unsigned char* data, int size) : data_(data), size_(size) {}
    TileData(TileData&& other) noexcept;
    TileData& operator=(TileData&& other) noexcept;
    TileData(const TileData&) = delete;
    TileData& operator=(const TileData&) = delete;
    ~TileData();

    /// The block (null when empty) and its size in bytes.
    unsigned char* data() const { return data_; }
    int size() const { return size_; }
    /// Gives up ownership (to a dtNavMesh that frees it).
    unsigned char* release();

private:
    unsigned char* data_ = nullptr;
    int size_ = 0;
};

/// Everything a dtNavMesh is made of: its tiling and the non-empty tiles.
struct TiledMesh {
    dtNavMeshParams params{};
    std::vector<TileData> tiles;
};

/// Builds the tiles of `geometry` (already validated) with `settings` (already validated), on
/// settings.buildThreads worker threads. False with a reason in `error` when the level does not
/// fit the tiling or a build step runs out of limits.
bool buildTiles(const NavGeometry& geometry, const NavSettings& settings, TiledMesh& out, std::string* error);

}  // namespace rd::nav::detail
