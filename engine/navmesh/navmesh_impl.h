#pragma once

// NavMesh's private state, shared by the files that implement it (queries, file format, cache).

#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "engine/navmesh/navmesh.h"

namespace rd::nav {

struct NavMesh::Impl {
    NavSettings settings;
    uint64_t key = 0;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    float extents[3] = {0.0f, 0.0f, 0.0f};
    std::vector<dtPolyRef> polys;  // path scratch
    std::vector<float> corners;    // straight path scratch, 3 floats a corner

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

}  // namespace rd::nav
