/*
 * Builds a navigation mesh from level geometry and answers path, nearest-point and ray queries on
 * it through Detour. build() validates its input, makes the tiles and passes them to assemble(),
 * which loads them into a Detour mesh and prepares the query object, search box and scratch
 * buffers. Each query first snaps its start to the nearest polygon inside that box and gives
 * nullopt if there is none. Queries on one NavMesh share the query object and buffers, so they
 * must not run at the same time.
 */
#include "engine/navmesh/navmesh.h"

#include <cfloat>

#include <DetourAlloc.h>
#include <DetourStatus.h>

#include "engine/navmesh/navmesh_builder.h"
#include "engine/navmesh/navmesh_impl.h"

namespace rd::nav {

namespace {

// A route through more polygons than this is cut short, so it does not end on the goal's polygon
// and findPath reports no path.
constexpr int kMaxPathPolys = 2048;
constexpr int kMaxCorners = kMaxPathPolys + 2;  // a straight path has at most one corner a portal
// Limits how far one search can spread. A search that runs out of nodes also stops short of the
// goal and counts as no path.
constexpr int kMaxSearchNodes = 8192;
constexpr int kMaxRayPolys = 512;

void setError(std::string* error, std::string why) {
    if (error) *error = std::move(why);
}

glm::vec3 toVec(const float* v) { return {v[0], v[1], v[2]}; }

}  // namespace

NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {}
NavMesh::~NavMesh() = default;

std::unique_ptr<NavMesh> NavMesh::build(const NavGeometry& geometry, const NavSettings& settings,
                                        std::string* error) {
    if (std::string why = geometry.validate(); !why.empty()) {
        setError(error, "navigation geometry: " + why);
        return nullptr;
    }
    if (std::string why = settings.validate(); !why.empty()) {
        setError(error, why);
        return nullptr;
    }
    detail::TiledMesh tiled;
    if (!detail::buildTiles(geometry, settings, tiled, error)) return nullptr;
    return assemble(settings, cacheKey(geometry, settings), tiled.params, tiled.tiles, error);
}

std::unique_ptr<NavMesh> NavMesh::assemble(const NavSettings& settings, uint64_t key,
                                           const dtNavMeshParams& params,
                                           std::vector<detail::TileData>& tiles, std::string* error) {
    std::unique_ptr<NavMesh> result(new NavMesh());
    Impl& im = *result->impl_;
    im.settings = settings;
    im.key = key;
    im.mesh = dtAllocNavMesh();
    if (!im.mesh || dtStatusFailed(im.mesh->init(&params))) {
        setError(error, "navigation mesh: bad tiling (" + std::to_string(params.maxTiles) + " tiles of " +
                            std::to_string(params.maxPolys) + " polygons)");
        return nullptr;
    }
    for (detail::TileData& tile : tiles) {
        // With DT_TILE_FREE_DATA the mesh takes over the buffer only if the call succeeds. The
        // tile therefore keeps it until after the status check; letting go earlier would leak a
        // rejected tile.
        const dtStatus status = im.mesh->addTile(tile.data(), tile.size(), DT_TILE_FREE_DATA, 0, nullptr);
        if (dtStatusFailed(status)) {
            setError(error, "navigation mesh: tile rejected (duplicate, outside the grid or damaged)");
            return nullptr;
        }
        tile.release();  // the mesh frees it now
    }
    im.query = dtAllocNavMeshQuery();
    if (!im.query || dtStatusFailed(im.query->init(im.mesh, kMaxSearchNodes))) {
        setError(error, "navigation mesh: out of memory for the query");
        return nullptr;
    }
    // Half sizes of the box searched around a point. The default settings give 2 * 0.5 + 0.25 =
    // 1.25 sideways and 2.0 up and down, so a point farther than that from the mesh counts as off
    // it.
    const float across = 2.0f * settings.agentRadius + settings.cellSize;
    im.extents[0] = across;
    im.extents[1] = settings.agentHeight;
    im.extents[2] = across;
    // Allocated once and overwritten by every findPath call.
    im.polys.resize(kMaxPathPolys);
    im.corners.resize(static_cast<size_t>(kMaxCorners) * 3);
    return result;
}

std::optional<std::vector<glm::vec3>> NavMesh::findPath(glm::vec3 from, glm::vec3 to) {
    Impl& im = *impl_;
    const float start[3] = {from.x, from.y, from.z};
    const float end[3] = {to.x, to.y, to.z};
    dtPolyRef startRef = 0;
    dtPolyRef endRef = 0;
    float startPt[3];
    float endPt[3];
    im.query->findNearestPoly(start, im.extents, &im.filter, &startRef, startPt);
    // The reference is tested, not the status: a search that finds nothing in the box still
    // succeeds and leaves it zero.
    if (!startRef) return std::nullopt;
    im.query->findNearestPoly(end, im.extents, &im.filter, &endRef, endPt);
    if (!endRef) return std::nullopt;

    int polyCount = 0;
    const dtStatus status = im.query->findPath(startRef, endRef, startPt, endPt, &im.filter, im.polys.data(),
                                               &polyCount, kMaxPathPolys);
    // Detour hands back the way to the closest reachable polygon when it cannot reach the end;
    // a path that stops short is no path for us.
    if (dtStatusFailed(status) || polyCount == 0 || im.polys[static_cast<size_t>(polyCount - 1)] != endRef) {
        return std::nullopt;
    }
    int cornerCount = 0;
    // Pulls the polygon corridor tight into corner points, the snapped start and end included.
    const dtStatus straight =
        im.query->findStraightPath(startPt, endPt, im.polys.data(), polyCount, im.corners.data(), nullptr,
                                   nullptr, &cornerCount, kMaxCorners, 0);
    if (dtStatusFailed(straight) || cornerCount == 0) return std::nullopt;
    std::vector<glm::vec3> corners(static_cast<size_t>(cornerCount));
    for (int i = 0; i < cornerCount; ++i)
        corners[static_cast<size_t>(i)] = toVec(&im.corners[static_cast<size_t>(i) * 3]);
    return corners;
}

std::optional<glm::vec3> NavMesh::nearestPoint(glm::vec3 p) {
    Impl& im = *impl_;
    const float centre[3] = {p.x, p.y, p.z};
    dtPolyRef ref = 0;
    float nearest[3];
    im.query->findNearestPoly(centre, im.extents, &im.filter, &ref, nearest);
    if (!ref) return std::nullopt;
    return toVec(nearest);
}

std::optional<NavRayHit> NavMesh::raycast(glm::vec3 from, glm::vec3 to) {
    Impl& im = *impl_;
    const float start[3] = {from.x, from.y, from.z};
    dtPolyRef startRef = 0;
    float startPt[3];
    im.query->findNearestPoly(start, im.extents, &im.filter, &startRef, startPt);
    if (!startRef) return std::nullopt;

    const float end[3] = {to.x, to.y, to.z};
    dtPolyRef visited[kMaxRayPolys];
    dtRaycastHit hit{};
    // Detour fills this array with the polygons the ray crosses; the last one is needed below for
    // the height.
    hit.path = visited;
    hit.maxPath = kMaxRayPolys;
    const dtStatus status = im.query->raycast(startRef, startPt, end, &im.filter, 0, &hit, 0);
    if (dtStatusFailed(status)) return std::nullopt;

    NavRayHit result;
    // Detour leaves t at FLT_MAX when the ray reaches its end without meeting a wall, which
    // becomes fraction 1 here.
    result.hit = hit.t != FLT_MAX;
    result.fraction = result.hit ? hit.t : 1.0f;
    const glm::vec3 s = toVec(startPt);
    // Measured from the snapped start, not from `from`: starting at x = 0 towards x = 10, a
    // fraction of 0.3 gives x = 3.
    result.point = s + (to - s) * result.fraction;
    if (result.hit) result.normal = toVec(hit.hitNormal);
    // The walk is flat; take the height from the polygon it stopped on.
    float at[3] = {result.point.x, result.point.y, result.point.z};
    dtPolyRef last = hit.pathCount > 0 ? visited[hit.pathCount - 1] : startRef;
    // The ray crossed more than 512 polygons, so the last one stored is not where it stopped; the
    // polygon is looked up by position instead.
    if (dtStatusDetail(status, DT_BUFFER_TOO_SMALL)) {
        last = 0;
        float snapped[3];
        im.query->findNearestPoly(at, im.extents, &im.filter, &last, snapped);
    }
    float height = 0.0f;
    // If no height can be read, the point keeps the height interpolated along the ray.
    if (last && dtStatusSucceed(im.query->getPolyHeight(last, at, &height))) result.point.y = height;
    return result;
}

const NavSettings& NavMesh::settings() const { return impl_->settings; }

// Half sizes, measured from the point outwards.
glm::vec3 NavMesh::searchExtents() const { return toVec(impl_->extents); }

uint64_t NavMesh::key() const { return impl_->key; }

int NavMesh::tileCount() const {
    const dtNavMesh& mesh = *impl_->mesh;
    int count = 0;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        // getMaxTiles() counts slots, not loaded tiles; an empty slot has no header.
        if (tile && tile->header) ++count;
    }
    return count;
}

int NavMesh::polygonCount() const {
    const dtNavMesh& mesh = *impl_->mesh;
    int count = 0;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        if (tile && tile->header) count += tile->header->polyCount;
    }
    return count;
}

dtNavMesh* NavMesh::detourMesh() const { return impl_->mesh; }
// The same object the queries above use, so a sliced search left unfinished on it does not survive
// a findPath call.
dtNavMeshQuery* NavMesh::detourQuery() const { return impl_->query; }
const dtQueryFilter& NavMesh::detourFilter() const { return impl_->filter; }

}  // namespace rd::nav
