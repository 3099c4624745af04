#pragma once

#include <string>

namespace rd::nav {

/// How a navigation mesh is built: the agent it is built for and the voxel resolution.
/// Distances in units, angles in degrees. Checked once by validate() when a mesh is built.
struct NavSettings {
    float agentRadius = 0.5f;  ///< walkable area keeps this far from walls and ledges
    float agentHeight = 2.0f;  ///< free height needed above the floor
    float maxClimb = 0.4f;     ///< highest step walked up or down
    float maxSlope = 45.0f;    ///< steepest walkable floor, degrees from horizontal, [0, 90)
    /// Horizontal voxel size. Half the agent radius keeps the wall margin exact at a build cost
    /// of ~160k cells per 100 x 100 units.
    float cellSize = 0.25f;
    float cellHeight = 0.1f;  ///< vertical voxel size; steps and clearance round to it
    int tileSize = 64;        ///< tile side in cells; tiles are built in parallel
    /// Islands of walkable area smaller than this (square units) that touch no tile edge are
    /// dropped, e.g. the tops of crates.
    float minRegionArea = 4.0f;
    float maxEdgeLength = 12.0f;  ///< longest mesh border edge; longer ones are split
    /// Worker threads for a build; 0 uses one per hardware thread. Does not change the result,
    /// so it is not part of the cache key.
    int buildThreads = 0;

    /// Empty when the settings can be built with; otherwise the first bad field with its range.
    std::string validate() const;
};

}  // namespace rd::nav
