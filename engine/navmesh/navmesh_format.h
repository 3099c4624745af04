#pragma once

// The navigation mesh file: a checked header, the build settings, the tiling and the Detour tile
// blocks. Private to the navigation folder; tests use the layout constants to forge damaged files.
//
//   u32 magic 'RDNM', u32 version, u64 key, u64 checksum (FNV-1a of every byte after it)
//   settings: f32 agentRadius, agentHeight, maxClimb, maxSlope, cellSize, cellHeight,
//             i32 tileSize, f32 minRegionArea, maxEdgeLength
//   tiling:   f32 orig[3], tileWidth, tileHeight, i32 maxTiles, maxPolys
//   u32 tileCount, then per tile: u32 size, size bytes of Detour tile data

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct dtNavMeshParams;

namespace rd::nav::detail {

constexpr uint32_t kFileMagic = 0x4D4E4452;  // "RDNM" read as little-endian
constexpr uint32_t kFileVersion = 1;
constexpr size_t kChecksumOffset = 16;
constexpr size_t kChecksummedFrom = 24;
constexpr size_t kFirstTileSizeOffset = kChecksummedFrom + 9 * 4 + 7 * 4 + 4;

/// Recomputes the checksum of a file image in place (the image must hold at least the header).
void resealChecksum(std::vector<uint8_t>& file);

/// Checks that a Detour tile block is whole and self-consistent: sizes match its header, and every
/// vertex, neighbour, detail and tree index stays inside the tile, so Detour never reads past it.
/// Its polygon graph is checked too, so that a walk from polygon to polygon along a ray always
/// moves on: every polygon convex and wound the same way, inside its cell of `tiling`; every
/// neighbour link answered by the neighbour along the same edge; every link to another tile on the
/// side of the cell it names. `data` must be 4-byte aligned. False with the reason in `why`.
bool validateTile(const unsigned char* data, size_t size, const dtNavMeshParams& tiling, std::string* why);

}  // namespace rd::nav::detail
