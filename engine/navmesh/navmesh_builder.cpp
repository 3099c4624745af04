/*
 * Turns level triangles into Detour tile blocks. buildTiles marks the walkable triangles, converts
 * the settings to voxel units, lays a tile grid over the level and bins the triangles into tiles.
 * Worker threads then claim tiles from an atomic counter and run buildTile on each, reading shared
 * input and writing only to their own job. After the threads are joined, the results are checked
 * in grid order and moved into the output, with TileData owning each block until it is released.
 */
#include "engine/navmesh/navmesh_builder.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

namespace rd::nav::detail {

// The source is left null with size 0, so its destructor frees nothing and the block keeps a
// single owner.
TileData::TileData(TileData&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TileData& TileData::operator=(TileData&& other) noexcept {
    // Without this check a self-move would free the block and then keep the dangling pointer.
    if (this != &other) {
        dtFree(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

TileData::~TileData() { dtFree(data_); }

// Leaves the object empty, so the destructor no longer frees the block; the caller must see to it
// that dtFree is called.
unsigned char* TileData::release() {
    size_ = 0;
    return std::exchange(data_, nullptr);
}

namespace {

// Fixed pipeline constants: part of the cache key through kBuilderVersion in the cache code.
constexpr float kMaxSimplificationError = 1.3f;  // cells
// A region below 400 cells is merged into a neighbour where possible.
constexpr int kMergeRegionCells = 20 * 20;
// Both detail values are in cells; buildTiles scales them to world units by cell size and cell
// height.
constexpr float kDetailSampleCells = 6.0f;
constexpr float kDetailSampleMaxErrorCells = 1.0f;

// Recast reports failures through its context; keep the errors, drop progress chatter.
class ErrorContext : public rcContext {
public:
    // Logging has to be on for doLog to be called at all; the timers are not needed.
    ErrorContext() : rcContext(true) { enableTimer(false); }
    std::string message;

protected:
    // Several errors from one tile are joined with "; ", so the first cause is not lost behind a
    // later one.
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category != RC_LOG_ERROR) return;
        if (!message.empty()) message += "; ";
        message.append(msg, static_cast<size_t>(std::max(len, 0)));
    }
};

// Recast objects must go back through their own free functions, not delete. These deleters let the
// early returns in buildTile release whatever exists by then.
struct HeightfieldFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactFree {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourFree {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshFree {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailFree {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// Input shared by the workers, which only read it. `verts` points into the caller's geometry, so
// that must outlive the build; the indices are copied because Recast takes them as int.
struct Level {
    const float* verts = nullptr;
    int vertCount = 0;
    std::vector<int> tris;             // three per triangle
    std::vector<unsigned char> areas;  // one per triangle
};

// One grid cell's work. A single worker fills in `result` or `error`, and neither is read
// elsewhere until the threads are joined.
struct TileJob {
    int x = 0;
    int y = 0;
    std::vector<int> triangles;  // indices of the triangles touching the tile and its border
    TileData result;
    std::string error;
};

int toCellsUp(float units, float cell) { return static_cast<int>(std::ceil(units / cell - 1e-4f)); }
// The mirror case: 2.99995 counts as 3 cells, while 2.5 gives 2.
int toCellsDown(float units, float cell) { return static_cast<int>(std::floor(units / cell + 1e-4f)); }

// Runs the voxel pipeline for one tile. An empty result with no error means nothing walkable.
void buildTile(const Level& level, const rcConfig& base, const NavSettings& s, TileJob& job) {
    // A context per tile keeps messages from different threads apart.
    ErrorContext ctx;
    rcConfig cfg = base;
    const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    // The tile's square is widened by the border on each side, while the height range stays that
    // of the whole level. With 32-unit tiles, a 2.5-unit border and a grid origin at 0, tile 1
    // spans 29.5 to 66.5. This must agree with cfg.width and cfg.height, which count the border
    // twice too.
    cfg.bmin[0] = base.bmin[0] + static_cast<float>(job.x) * tileWorld - border;
    cfg.bmin[2] = base.bmin[2] + static_cast<float>(job.y) * tileWorld - border;
    cfg.bmax[0] = base.bmin[0] + static_cast<float>(job.x + 1) * tileWorld + border;
    cfg.bmax[2] = base.bmin[2] + static_cast<float>(job.y + 1) * tileWorld + border;

    auto fail = [&](const char* step) {
        job.error = std::string(step) + (ctx.message.empty() ? "" : ": " + ctx.message);
    };

    std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        return fail("heightfield");
    }
    // Steep triangles are rasterized as well, with area 0: they are not walkable but still block
    // space and limit headroom.
    for (int t : job.triangles) {
        const int* tri = &level.tris[static_cast<size_t>(t) * 3];
        if (!rcRasterizeTriangle(&ctx, &level.verts[tri[0] * 3], &level.verts[tri[1] * 3],
                                 &level.verts[tri[2] * 3], level.areas[static_cast<size_t>(t)], *solid,
                                 cfg.walkableClimb)) {
            return fail("rasterize");
        }
    }
    // The order matters: low obstacles within climbing reach first become walkable, then spans at
    // ledges and spans with too little headroom are ruled out. All three must run before the
    // compact heightfield, which keeps only walkable spans.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, CompactFree> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        return fail("compact heightfield");
    }
    solid.reset();
    // Shrinks the floor by the agent radius, so a path for the agent's centre keeps its body clear
    // of walls. The distance field has to follow, because the regions are grown from it.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("erode");
    if (!rcBuildDistanceField(&ctx, *chf)) return fail("distance field");
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
        return fail("regions");
    }

    std::unique_ptr<rcContourSet, ContourFree> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) {
        return fail("contours");
    }
    // No contours means no walkable floor here, which is a valid empty tile and not an error.
    if (contours->nconts == 0) return;

    std::unique_ptr<rcPolyMesh, PolyMeshFree> poly(rcAllocPolyMesh());
    if (!poly || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly)) return fail("polygons");
    if (poly->npolys == 0) return;
    std::unique_ptr<rcPolyMeshDetail, DetailFree> detail(rcAllocPolyMeshDetail());
    // The detail mesh samples floor heights from the compact heightfield, so that can be freed
    // only after this step.
    if (!detail ||
        !rcBuildPolyMeshDetail(&ctx, *poly, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail)) {
        return fail("detail mesh");
    }
    chf.reset();
    contours.reset();

    // Every polygon is plain walkable floor; the default query filter needs a flag bit set.
    for (int i = 0; i < poly->npolys; ++i) poly->flags[i] = 1;

    // Zero-initialized, so fields left unset, such as those for off-mesh connections, mean none.
    // dtCreateNavMeshData copies the arrays into one block, so the Recast meshes may be freed on
    // return.
    dtNavMeshCreateParams params{};
    params.verts = poly->verts;
    params.vertCount = poly->nverts;
    params.polys = poly->polys;
    params.polyAreas = poly->areas;
    params.polyFlags = poly->flags;
    params.polyCount = poly->npolys;
    params.nvp = poly->nvp;
    params.detailMeshes = detail->meshes;
    params.detailVerts = detail->verts;
    params.detailVertsCount = detail->nverts;
    params.detailTris = detail->tris;
    params.detailTriCount = detail->ntris;
    // These three are in world units, unlike their namesakes in rcConfig, which are in cells.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.maxClimb;
    params.tileX = job.x;
    params.tileY = job.y;
    params.tileLayer = 0;
    // The polygon mesh's bounds no longer include the border, so they are the tile's own square.
    rcVcopy(params.bmin, poly->bmin);
    rcVcopy(params.bmax, poly->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) {
        job.error = "tile data (" + std::to_string(poly->npolys) + " polygons, " +
                    std::to_string(poly->nverts) + " vertices)";
        return;
    }
    // From here the block belongs to the job, which frees it if the build fails later.
    job.result = TileData(data, size);
}

// Smallest number of bits that can number `count` items: 1 gives 0, 5 gives 3, 16 gives 4.
int bitsFor(int count) {
    int bits = 0;
    while ((1 << bits) < count) ++bits;
    return bits;
}

}  // namespace

bool buildTiles(const NavGeometry& geometry, const NavSettings& s, TiledMesh& out, std::string* error) {
    auto failWith = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (geometry.indices.empty()) return failWith("navigation geometry has no triangles");
    // Recast counts in int, and vertex indices are multiplied by 3 to reach their floats, hence
    // the tighter limit on vertices.
    if (geometry.vertices.size() > static_cast<size_t>(INT_MAX / 3) ||
        geometry.indices.size() > static_cast<size_t>(INT_MAX)) {
        return failWith("navigation geometry is too large");
    }

    Level level;
    level.verts = &geometry.vertices[0].x;
    level.vertCount = static_cast<int>(geometry.vertices.size());
    level.tris.assign(geometry.indices.begin(), geometry.indices.end());
    const int triCount = static_cast<int>(geometry.triangleCount());
    level.areas.assign(static_cast<size_t>(triCount), 0);
    {
        rcContext quiet(false);
        // Triangles no steeper than maxSlope get the walkable area; the others keep the 0 assigned
        // above.
        rcMarkWalkableTriangles(&quiet, s.maxSlope, level.verts, level.vertCount, level.tris.data(), triCount,
                                level.areas.data());
    }

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    // Height and radius round up and climb rounds down, so voxel rounding does not open places the
    // agent cannot fit through or step onto.
    cfg.walkableHeight = toCellsUp(s.agentHeight, cfg.ch);
    cfg.walkableClimb = toCellsDown(s.maxClimb, cfg.ch);
    cfg.walkableRadius = toCellsUp(s.agentRadius, cfg.cs);
    cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = kMaxSimplificationError;
    // From square units to cells: 2.0 with a cell size of 0.5 gives 8.
    cfg.minRegionArea = static_cast<int>(s.minRegionArea / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = kMergeRegionCells;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = kDetailSampleCells * cfg.cs;
    cfg.detailSampleMaxError = kDetailSampleMaxErrorCells * cfg.ch;
    cfg.tileSize = s.tileSize;
    cfg.borderSize = cfg.walkableRadius + 3;  // enough for erosion and region seams at tile edges
    cfg.width = cfg.tileSize + 2 * cfg.borderSize;
    cfg.height = cfg.tileSize + 2 * cfg.borderSize;
    rcCalcBounds(level.verts, level.vertCount, cfg.bmin, cfg.bmax);

    // Tile grid over the level's footprint, checked in doubles before anything is allocated.
    const double tileWorld = static_cast<double>(cfg.tileSize) * cfg.cs;
    // A 100-unit side over 32-unit tiles gives 3.125, so 4 tiles. A side of zero length gives 0,
    // which is raised to 1 below.
    const double tilesXd = std::ceil((static_cast<double>(cfg.bmax[0]) - cfg.bmin[0]) / tileWorld);
    const double tilesZd = std::ceil((static_cast<double>(cfg.bmax[2]) - cfg.bmin[2]) / tileWorld);
    const double tileCountD = std::max(1.0, tilesXd) * std::max(1.0, tilesZd);
    // Detour packs salt, tile and polygon ids into 32 bits and wants at least 10 bits of salt.
    constexpr int kMaxTileBits = 14;
    // Compared as a double because a huge extent would not fit the int casts that follow.
    if (tileCountD > static_cast<double>(1 << kMaxTileBits)) {
        return failWith("navigation geometry spans " + std::to_string(static_cast<long long>(tileCountD)) +
                        " tiles, more than " + std::to_string(1 << kMaxTileBits) +
                        "; raise tileSize or cellSize");
    }
    const int tilesX = std::max(1, static_cast<int>(tilesXd));
    const int tilesZ = std::max(1, static_cast<int>(tilesZd));
    const int tileBits = std::max(1, bitsFor(tilesX * tilesZ));
    // 32 bits less 10 for salt leaves 22 to share. With 16 tiles, 4 bits go to the tile and 18 to
    // polygons, 262144 per tile; at the limit of 14 tile bits, 256 remain.
    const int polyBits = 22 - tileBits;

    std::vector<TileJob> jobs(static_cast<size_t>(tilesX * tilesZ));
    for (int z = 0; z < tilesZ; ++z) {
        for (int x = 0; x < tilesX; ++x) {
            TileJob& job = jobs[static_cast<size_t>(z * tilesX + x)];
            job.x = x;
            job.y = z;
        }
    }
    // Bin each triangle into the tiles its footprint touches, borders included.
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    const auto tileW = static_cast<float>(tileWorld);
    for (int t = 0; t < triCount; ++t) {
        const int* tri = &level.tris[static_cast<size_t>(t) * 3];
        float lo[2] = {INFINITY, INFINITY};
        float hi[2] = {-INFINITY, -INFINITY};
        for (int k = 0; k < 3; ++k) {
            const float* v = &level.verts[tri[k] * 3];
            lo[0] = std::min(lo[0], v[0]);
            hi[0] = std::max(hi[0], v[0]);
            lo[1] = std::min(lo[1], v[2]);
            hi[1] = std::max(hi[1], v[2]);
        }
        // First tile whose widened square reaches `v`. With 32-unit tiles and a 2.5-unit border, a
        // triangle from 33 to 40 starts at floor(30.5 / 32) = 0 and ends at floor(42.5 / 32) = 1,
        // so it goes to both. Clamping keeps the level's outer edges inside the grid.
        auto firstTile = [&](float v, float origin, int count) {
            return std::clamp(static_cast<int>(std::floor((v - border - origin) / tileW)), 0, count - 1);
        };
        const int x0 = firstTile(lo[0], cfg.bmin[0], tilesX);
        const int x1 =
            std::clamp(static_cast<int>(std::floor((hi[0] + border - cfg.bmin[0]) / tileW)), 0, tilesX - 1);
        const int z0 = firstTile(lo[1], cfg.bmin[2], tilesZ);
        const int z1 =
            std::clamp(static_cast<int>(std::floor((hi[1] + border - cfg.bmin[2]) / tileW)), 0, tilesZ - 1);
        for (int z = z0; z <= z1; ++z) {
            // Triangles are added in index order before any thread starts, so a tile's input does
            // not depend on the thread count.
            for (int x = x0; x <= x1; ++x) jobs[static_cast<size_t>(z * tilesX + x)].triangles.push_back(t);
        }
    }

    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 1.
    unsigned threads = s.buildThreads > 0 ? static_cast<unsigned>(s.buildThreads)
                                          : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(jobs.size()));
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic increment hands each index to one worker, so the jobs need no lock, and slow
        // tiles do not hold up the rest.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            if (!jobs[i].triangles.empty()) buildTile(level, cfg, s, jobs[i]);
        }
    };
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        // The calling thread works too, so one thread fewer is started.
        pool.reserve(threads - 1);
        for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
        work();
        // Joining makes the workers' writes visible here; no job may be read before it.
        for (std::thread& t : pool) t.join();
    }

    // From here `out` is overwritten, and a failure below can leave it partly filled, so it is
    // usable only when true is returned.
    out = TiledMesh{};
    rcVcopy(out.params.orig, cfg.bmin);
    out.params.tileWidth = tileW;
    out.params.tileHeight = tileW;
    out.params.maxTiles = tilesX * tilesZ;
    out.params.maxPolys = 1 << polyBits;
    // Going through the jobs in grid order reports the same tile whichever thread failed first.
    for (TileJob& job : jobs) {
        if (!job.error.empty()) {
            return failWith("navigation tile (" + std::to_string(job.x) + ", " + std::to_string(job.y) +
                            ") failed at " + job.error);
        }
        // Tiles without triangles or walkable floor have no block and are left out.
        if (!job.result.data()) continue;
        const auto* header = reinterpret_cast<const dtMeshHeader*>(job.result.data());
        // A polygon index above this limit would not fit its bits in a polygon reference. Smaller
        // tiles hold fewer polygons, hence the advice in the message.
        if (header->polyCount > out.params.maxPolys) {
            return failWith("navigation tile (" + std::to_string(job.x) + ", " + std::to_string(job.y) +
                            ") has " + std::to_string(header->polyCount) + " polygons, more than " +
                            std::to_string(out.params.maxPolys) + "; lower tileSize");
        }
        out.tiles.push_back(std::move(job.result));
    }
    return true;
}

}  // namespace rd::nav::detail
