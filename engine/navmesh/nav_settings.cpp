/*
 * Checks a NavSettings field by field and returns a message for the first value that cannot be
 * built with, or an empty string. Single ranges come first and the ratios between fields last,
 * because the ratios divide by cell sizes that must already be known to be positive.
 */
#include "engine/navmesh/nav_settings.h"

#include <cmath>

namespace rd::nav {

namespace {

// Both bounds are included; NaN and infinity are refused.
bool inRange(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

std::string outOfRange(const char* field, float value, const char* range) {
    return std::string("navigation setting ") + field + " = " + std::to_string(value) + " is outside " +
           range;
}

}  // namespace

std::string NavSettings::validate() const {
    if (!inRange(agentRadius, 0.0f, 100.0f)) return outOfRange("agentRadius", agentRadius, "[0, 100]");
    if (!inRange(agentHeight, 0.01f, 100.0f)) return outOfRange("agentHeight", agentHeight, "[0.01, 100]");
    if (!inRange(maxClimb, 0.0f, 100.0f)) return outOfRange("maxClimb", maxClimb, "[0, 100]");
    if (!inRange(maxSlope, 0.0f, 89.9f)) return outOfRange("maxSlope", maxSlope, "[0, 89.9] degrees");
    // The lower limits of 0.01 here and for cellHeight keep the divisions below away from zero.
    if (!inRange(cellSize, 0.01f, 10.0f)) return outOfRange("cellSize", cellSize, "[0.01, 10]");
    if (!inRange(cellHeight, 0.01f, 10.0f)) return outOfRange("cellHeight", cellHeight, "[0.01, 10]");
    if (tileSize < 16 || tileSize > 1024) {
        return outOfRange("tileSize", static_cast<float>(tileSize), "[16, 1024] cells");
    }
    if (!inRange(minRegionArea, 0.0f, 1e6f)) return outOfRange("minRegionArea", minRegionArea, "[0, 1e6]");
    if (!inRange(maxEdgeLength, 0.0f, 1e4f)) return outOfRange("maxEdgeLength", maxEdgeLength, "[0, 1e4]");
    if (buildThreads < 0 || buildThreads > 256) {
        return outOfRange("buildThreads", static_cast<float>(buildThreads), "[0, 256]");
    }
    // Heights in cells are stored in 8 and 16 bits inside the voxel pipeline.
    if (agentHeight / cellHeight > 250.0f || maxClimb / cellHeight > 250.0f) {
        // The defaults give 2.0 / 0.1 = 20 cells of height. An agentHeight of 30 passes its own
        // range but makes 300 cells and is refused here.
        return "navigation settings agentHeight and maxClimb must be at most 250 cellHeight";
    }
    if (agentRadius / cellSize > 250.0f) {
        return "navigation setting agentRadius must be at most 250 cellSize";
    }
    return {};
}

}  // namespace rd::nav
