/*
 * Turns a navigation mesh into one flat byte image and back, refusing images that do not hold
 * together. Writing goes through Writer and ends by sealing the checksum. Reading goes through
 * Reader in the same field order: header, checksum, settings, tiling, then each tile block, which
 * is copied and passed to detail::validateTile before assemble gets the whole set. The checksum
 * catches accidental damage. The structure checks stand on their own, because a file can be
 * resealed after a change. A change to the field order or a width must be made in both directions,
 * and in the layout constants the tests use.
 */
#include "engine/navmesh/navmesh_format.h"

#include <cmath>
#include <cstring>

#include <DetourAlloc.h>

#include "engine/navmesh/nav_hash.h"
#include "engine/navmesh/navmesh_builder.h"
#include "engine/navmesh/navmesh_impl.h"

namespace rd::nav {

namespace {

// Appends values as they lie in memory, in the machine's own byte order and without padding
// between them. Types passed to put must be trivially copyable, and a struct would bring its own
// padding along.
class Writer {
public:
    template <typename T>
    void put(const T& v) {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof v);
        std::memcpy(bytes.data() + at, &v, sizeof v);
    }
    void raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<uint8_t> bytes;
};

// Walks the bytes without owning them, so they must outlive it. pos_ never passes the end, which
// keeps the subtractions below from wrapping. A failed read leaves the position where it was.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    template <typename T>
    bool get(T& v) {
        // Compares with what is left instead of adding to pos_, so a huge size cannot overflow.
        // With 10 bytes and pos_ at 8, a 4-byte read finds 2 left and fails.
        if (bytes_.size() - pos_ < sizeof v) return false;
        std::memcpy(&v, bytes_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    // Returns a pointer into the source bytes, with no promise about alignment; deserialize copies
    // from it before use.
    const uint8_t* take(size_t size) {
        if (bytes_.size() - pos_ < size) return nullptr;
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += size;
        return p;
    }
    size_t left() const { return bytes_.size() - pos_; }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// Needs at least kChecksummedFrom (24) bytes, or the subtraction wraps. The header, which holds
// the sum itself, stays outside the sum.
uint64_t checksumOf(std::span<const uint8_t> file) {
    Fnv1a h;
    h.bytes(file.data() + detail::kChecksummedFrom, file.size() - detail::kChecksummedFrom);
    return h.digest();
}

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Detour's own 2D cross product on x and z: not negative for a point on a polygon's inner side of
// an edge from `a` to `b`.
float innerSide(const float* a, const float* b, const float* p) {
    // In (x, z), for a = (0, 0), b = (0, 1) and p = (1, 0) this gives 1 * 1 - 0 * 0 = 1, so p is
    // on the inner side. A point on the edge's line gives 0.
    return (b[2] - a[2]) * (p[0] - a[0]) - (b[0] - a[0]) * (p[2] - a[2]);
}

// Why polygon `i` of a tile (a ground polygon whose indices are already checked) could send a
// walk along a ray back where it came from, or "" when it cannot: the walk moves on only while
// each polygon is convex on one side of every edge, every neighbour lies across the shared edge,
// and every link to another tile leaves across the side of the tile's cell it names.
std::string checkPolygonGraph(const dtMeshHeader& h, const float* verts, const dtPoly* polys, int i,
                              const dtNavMeshParams& tiling) {
    const dtPoly& p = polys[i];
    const int n = p.vertCount;
    // Wraps around, so vert(k + 1) on the last edge is vertex 0 again.
    auto vert = [&](int k) { return verts + 3 * static_cast<size_t>(p.verts[k % n]); };

    // Worked out in double so that a tile far from the origin keeps an exact enough corner: origin
    // 0, width 8 and column 3 give the cell from 24 to 32.
    const double cellMin[2] = {tiling.orig[0] + static_cast<double>(h.x) * tiling.tileWidth,
                               tiling.orig[2] + static_cast<double>(h.y) * tiling.tileHeight};
    const double cellMax[2] = {cellMin[0] + tiling.tileWidth, cellMin[1] + tiling.tileHeight};
    // Detour joins tiles whose border edges lie within 0.01 of each other; the same slack here,
    // and a little more far from the origin where floats are coarse.
    auto slack = [](double at) { return 0.01 + 1e-6 * std::abs(at); };
    // The slack grows with the cell side `b`: 0.01 near the origin, 0.02 at 10000.
    auto near = [&](double a, double b) { return std::abs(a - b) <= slack(b); };
    auto within = [&](double v, double lo, double hi) { return v >= lo - slack(lo) && v <= hi + slack(hi); };
    for (int k = 0; k < n; ++k) {
        const float* v = vert(k);
        if (!within(v[0], cellMin[0], cellMax[0]) || !within(v[2], cellMin[1], cellMax[1]))
            return "polygon outside its tile";
    }

    // Sums twice the signed area of the triangles fanned out from vertex 0. The corners (0, 0),
    // (0, 1), (1, 0) add up to 1, for an area of one half.
    double area = 0;
    for (int k = 0; k < n; ++k) {
        const float* a = vert(k);
        const float* b = vert(k + 1);
        if (p.verts[k] == p.verts[(k + 1) % n]) return "polygon with a repeated vertex";
        // Starts at 2 because offsets 0 and 1 are the edge's own ends. Zero passes, so a vertex in
        // the middle of a straight side is allowed.
        for (int m = 2; m < n; ++m) {
            if (innerSide(a, b, vert(k + m)) < 0) return "polygon not convex";
        }
        area += innerSide(vert(0), a, b);
    }
    // Catches polygons with all vertices on one line, which pass the convexity test with zeros.
    // Written as a negation so that NaN fails too.
    if (!(area > 0)) return "polygon without area";

    for (int k = 0; k < n; ++k) {
        // 0 means no neighbour, a plain value is the neighbour's index plus one, and DT_EXT_LINK
        // marks a tile border with the side in the low byte.
        const unsigned short nei = p.neis[k];
        if (nei == 0) continue;
        if (nei & DT_EXT_LINK) {
            const int side = nei & 0xff;
            if (side == 0xff) continue;  // a border edge: Detour links nothing there
            const float* a = vert(k);
            const float* b = vert(k + 1);
            // Stays false for the odd sides, which are the cell's corners, so a link naming one is
            // refused. Both ends of the edge must lie on the named side; one end touching it is
            // not enough.
            bool onSide = false;
            if (side == 0) onSide = near(a[0], cellMax[0]) && near(b[0], cellMax[0]);
            if (side == 2) onSide = near(a[2], cellMax[1]) && near(b[2], cellMax[1]);
            if (side == 4) onSide = near(a[0], cellMin[0]) && near(b[0], cellMin[0]);
            if (side == 6) onSide = near(a[2], cellMin[1]) && near(b[2], cellMin[1]);
            if (!onSide) return "link to another tile away from the tile's side";
            continue;
        }
        const int other = nei - 1;
        if (other == i || other >= h.offMeshBase) return "polygon neighbour is no ground polygon beside it";
        const dtPoly& q = polys[other];
        bool answered = false;
        for (int m = 0; m < q.vertCount && !answered; ++m) {
            // Two polygons wound the same way run along their shared edge in opposite directions:
            // if this one goes from vertex 4 to 7, the neighbour must go from 7 to 4 and name this
            // polygon there.
            answered = q.neis[m] == i + 1 && q.verts[m] == p.verts[(k + 1) % n] &&
                       q.verts[(m + 1) % q.vertCount] == p.verts[k];
        }
        if (!answered) return "polygon neighbour does not link back along the same edge";
    }
    return {};
}

}  // namespace

// The order of the puts is the file format, and deserialize reads the same sequence. The header
// must fill exactly 4 + 4 + 8 + 8 = 24 bytes, with the checksum at offset 16, to match
// kChecksumOffset and kChecksummedFrom.
std::vector<uint8_t> NavMesh::serialize() const {
    const Impl& im = *impl_;
    Writer w;
    w.put(detail::kFileMagic);
    w.put(detail::kFileVersion);
    w.put(im.key);
    w.put(uint64_t{0});  // checksum, sealed below
    const NavSettings& s = im.settings;
    for (float f : {s.agentRadius, s.agentHeight, s.maxClimb, s.maxSlope, s.cellSize, s.cellHeight}) w.put(f);
    // The braces fix the width in the file at four bytes and turn a narrowing conversion into a
    // compile error.
    w.put(int32_t{s.tileSize});
    w.put(s.minRegionArea);
    w.put(s.maxEdgeLength);
    const dtNavMeshParams* p = im.mesh->getParams();
    for (float f : {p->orig[0], p->orig[1], p->orig[2], p->tileWidth, p->tileHeight}) w.put(f);
    w.put(int32_t{p->maxTiles});
    w.put(int32_t{p->maxPolys});

    const dtNavMesh& mesh = *im.mesh;
    // The count precedes the blocks, so the slots are walked twice. Both loops must skip the same
    // empty slots, or the reader would see missing or leftover tiles.
    uint32_t tileCount = 0;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        if (tile && tile->header && tile->dataSize > 0) ++tileCount;
    }
    w.put(tileCount);
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        if (!tile || !tile->header || tile->dataSize <= 0) continue;
        w.put(static_cast<uint32_t>(tile->dataSize));
        w.raw(tile->data, static_cast<size_t>(tile->dataSize));
    }
    detail::resealChecksum(w.bytes);
    // A member of a local is not moved on return by itself; without std::move the whole image
    // would be copied.
    return std::move(w.bytes);
}

std::unique_ptr<NavMesh> NavMesh::deserialize(std::span<const uint8_t> bytes, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<NavMesh> {
        if (error) *error = "navigation mesh data: " + why;
        return nullptr;
    };
    Reader r(bytes);
    uint32_t magic = 0;
    uint32_t version = 0;
    uint64_t key = 0;
    uint64_t checksum = 0;
    if (!r.get(magic) || !r.get(version) || !r.get(key) || !r.get(checksum)) return fail("truncated header");
    // Magic and version come before the checksum, so a foreign file or another format version is
    // reported as such and not as damage. The four reads above also ensure the 24 bytes checksumOf
    // needs.
    if (magic != detail::kFileMagic) return fail("not a navigation mesh");
    if (version != detail::kFileVersion)
        return fail("format version " + std::to_string(version) + ", expected " +
                    std::to_string(detail::kFileVersion));
    if (checksum != checksumOf(bytes)) return fail("checksum mismatch (damaged)");

    NavSettings s;
    int32_t tileSize = 0;
    if (!r.get(s.agentRadius) || !r.get(s.agentHeight) || !r.get(s.maxClimb) || !r.get(s.maxSlope) ||
        !r.get(s.cellSize) || !r.get(s.cellHeight) || !r.get(tileSize) || !r.get(s.minRegionArea) ||
        !r.get(s.maxEdgeLength)) {
        return fail("truncated settings");
    }
    s.tileSize = tileSize;
    // A matching checksum says nothing about the values, so the settings are validated as well.
    if (std::string why = s.validate(); !why.empty()) return fail(why);

    dtNavMeshParams params{};
    int32_t maxTiles = 0;
    int32_t maxPolys = 0;
    if (!r.get(params.orig[0]) || !r.get(params.orig[1]) || !r.get(params.orig[2]) ||
        !r.get(params.tileWidth) || !r.get(params.tileHeight) || !r.get(maxTiles) || !r.get(maxPolys)) {
        return fail("truncated tiling");
    }
    params.maxTiles = maxTiles;
    params.maxPolys = maxPolys;
    // The form !(x > 0) also refuses NaN, and isfinite then refuses infinity. The caps are 16384
    // tiles and 2097152 polygons per tile.
    if (!finite3(params.orig) || !(params.tileWidth > 0.0f) || !(params.tileHeight > 0.0f) ||
        !std::isfinite(params.tileWidth) || !std::isfinite(params.tileHeight) || maxTiles < 1 ||
        maxTiles > (1 << 14) || maxPolys < 1 || maxPolys > (1 << 21)) {
        return fail("bad tiling");
    }

    uint32_t tileCount = 0;
    if (!r.get(tileCount)) return fail("truncated tile count");
    // Checked before the reserve below, so a wild count cannot ask for more than 16384 entries.
    if (tileCount > static_cast<uint32_t>(maxTiles)) return fail("more tiles than the tiling holds");
    std::vector<detail::TileData> tiles;
    tiles.reserve(tileCount);
    for (uint32_t i = 0; i < tileCount; ++i) {
        uint32_t size = 0;
        if (!r.get(size)) return fail("truncated tile " + std::to_string(i));
        // The size is held against the bytes really left before anything is allocated. The
        // INT32_MAX limit is there because the size is passed on as an int.
        const uint8_t* src = r.take(size);
        if (!src || size == 0 || size > static_cast<uint32_t>(INT32_MAX)) {
            return fail("truncated tile " + std::to_string(i));
        }
        // Detour reads the block in place as structs, so it needs its own aligned copy.
        auto* copy = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
        if (!copy) return fail("out of memory");
        std::memcpy(copy, src, size);
        // Until this line the copy has no owner. It is handed over before validation, which may
        // return early.
        detail::TileData tile(copy, static_cast<int>(size));
        std::string why;
        if (!detail::validateTile(copy, size, params, &why))
            return fail("tile " + std::to_string(i) + ": " + why);
        tiles.push_back(std::move(tile));
    }
    // Leftover bytes mean that the tile count and the data disagree, for instance when the count
    // is one too low.
    if (r.left() != 0) return fail(std::to_string(r.left()) + " bytes after the last tile");
    return assemble(s, key, params, tiles, error);
}

namespace detail {

void resealChecksum(std::vector<uint8_t>& file) {
    // An image shorter than the header has no place for a sum and is left unchanged.
    if (file.size() < kChecksummedFrom) return;
    const uint64_t sum = checksumOf(file);
    std::memcpy(file.data() + kChecksumOffset, &sum, sizeof sum);
}

// The order of the checks matters: counts are bounded before offsets are computed from them, and
// the total size is matched before a section is read. Stops at the first failure and writes its
// reason.
bool validateTile(const unsigned char* data, size_t size, const dtNavMeshParams& tiling, std::string* why) {
    const int maxPolys = tiling.maxPolys;
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (size < sizeof(dtMeshHeader)) return fail("shorter than its header");
    const auto& h = *reinterpret_cast<const dtMeshHeader*>(data);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return fail("not Detour tile data");

    constexpr int kMaxCount = 1 << 24;
    // Bounding the counts keeps the 64-bit size sums below far from overflow: 16777216 vertices of
    // 12 bytes take 201326592 bytes.
    for (int c : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                  h.detailTriCount, h.bvNodeCount, h.offMeshConCount, h.offMeshBase}) {
        if (c < 0 || c > kMaxCount) return fail("count out of range");
    }
    if (h.polyCount > maxPolys) return fail("more polygons than a tile may hold");
    if (h.maxLinkCount < 1) return fail("no room for links");  // Detour writes link [count - 1]
    // The first test keeps the subtraction from going negative. With 10 polygons and offMeshBase
    // 8, at most 2 connections fit.
    if (h.offMeshBase > h.polyCount || h.offMeshConCount > h.polyCount - h.offMeshBase) {
        return fail("off-mesh connections out of range");
    }
    if (!finite3(h.bmin) || !finite3(h.bmax) || !std::isfinite(h.bvQuantFactor)) return fail("bad bounds");

    // The same block layout Detour assumes when it adds the tile.
    auto align4 = [](int64_t x) { return (x + 3) & ~int64_t{3}; };
    int64_t at = align4(sizeof(dtMeshHeader));
    // Returns where a section starts and moves `at` past it. The order of the calls below is the
    // block layout, so swapping two of them shifts the offsets that follow.
    auto section = [&](int64_t bytes) {
        const int64_t start = at;
        at += align4(bytes);
        return start;
    };
    const int64_t vertsAt = section(int64_t{12} * h.vertCount);
    const int64_t polysAt = section(static_cast<int64_t>(sizeof(dtPoly)) * h.polyCount);
    // Stepped over without keeping its start, since Detour rebuilds the links when it adds a tile.
    section(static_cast<int64_t>(sizeof(dtLink)) * h.maxLinkCount);
    const int64_t detailMeshesAt = section(static_cast<int64_t>(sizeof(dtPolyDetail)) * h.detailMeshCount);
    const int64_t detailVertsAt = section(int64_t{12} * h.detailVertCount);
    const int64_t detailTrisAt = section(int64_t{4} * h.detailTriCount);
    const int64_t bvAt = section(static_cast<int64_t>(sizeof(dtBVNode)) * h.bvNodeCount);
    const int64_t offMeshAt = section(static_cast<int64_t>(sizeof(dtOffMeshConnection)) * h.offMeshConCount);
    // Exact equality: a block with bytes to spare is refused just like one that is too short.
    if (at != static_cast<int64_t>(size)) return fail("size does not match its header");

    const auto* verts = reinterpret_cast<const float*>(data + vertsAt);
    for (int i = 0; i < h.vertCount; ++i) {
        if (!finite3(verts + 3 * i)) return fail("vertex not finite");
    }
    const auto* polys = reinterpret_cast<const dtPoly*>(data + polysAt);
    const auto* details = reinterpret_cast<const dtPolyDetail*>(data + detailMeshesAt);
    const auto* detailTris = data + detailTrisAt;
    for (int i = 0; i < h.polyCount; ++i) {
        const dtPoly& p = polys[i];
        // Ground polygons fill the indices below offMeshBase; from there on come the off-mesh
        // connections, each a polygon of two vertices.
        const bool ground = i < h.offMeshBase;
        if (ground != (p.getType() == DT_POLYTYPE_GROUND)) return fail("polygon type out of place");
        if (ground ? (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON) : p.vertCount != 2) {
            return fail("polygon vertex count");
        }
        for (int j = 0; j < p.vertCount; ++j) {
            if (p.verts[j] >= h.vertCount) return fail("polygon vertex index");
            const unsigned short n = p.neis[j];
            // Neighbours count from one, so with 5 polygons the value 5 names the last and 6 is
            // refused. Links to other tiles must carry a side from 0 to 7, or 0xff for a plain
            // border.
            if ((n & DT_EXT_LINK) ? (n & 0xff) > 7 && (n & 0xff) != 0xff : n > h.polyCount) {
                return fail("polygon neighbour index");
            }
        }
        if (!ground) continue;
        // Runs after the loop above because it looks up this polygon's vertices by the indices
        // checked there.
        if (std::string graph = checkPolygonGraph(h, verts, polys, i, tiling); !graph.empty())
            return fail(graph);
        if (i >= h.detailMeshCount) return fail("polygon without detail mesh");
        const dtPolyDetail& d = details[i];
        // The bases are unsigned 32-bit values: 4294967295 + 2 would wrap to 1 and pass, so the
        // sum is taken in 64 bits.
        if (int64_t{d.vertBase} + d.vertCount > h.detailVertCount ||
            int64_t{d.triBase} + d.triCount > h.detailTriCount) {
            return fail("detail mesh range");
        }
        // Detour's closest-point search assumes every polygon has a detail triangle, and one on
        // the polygon's border; without them it reads through a null pointer.
        constexpr unsigned char kAnyBorderEdge =
            DT_DETAIL_EDGE_BOUNDARY | (DT_DETAIL_EDGE_BOUNDARY << 2) | (DT_DETAIL_EDGE_BOUNDARY << 4);
        // The fourth byte of a detail triangle holds two flag bits per edge, and the mask picks
        // the boundary bit of each: 1 | 4 | 16. With no triangles this stays false, so an empty
        // detail mesh is refused too.
        bool border = false;
        for (int t = 0; t < d.triCount; ++t) {
            const unsigned char* tri = detailTris + (static_cast<size_t>(d.triBase) + t) * 4;
            for (int k = 0; k < 3; ++k) {
                // Indices below the polygon's vertex count name its own corners, and higher ones
                // its detail vertices. With 4 corners and 2 detail vertices, 0 to 5 are valid.
                if (tri[k] >= p.vertCount + d.vertCount) return fail("detail triangle index");
            }
            border = border || (tri[3] & kAnyBorderEdge) != 0;
        }
        if (!border) return fail("polygon without border detail triangles");
    }
    const auto* detailVerts = reinterpret_cast<const float*>(data + detailVertsAt);
    for (int i = 0; i < h.detailVertCount; ++i) {
        if (!finite3(detailVerts + 3 * i)) return fail("detail vertex not finite");
    }
    const auto* nodes = reinterpret_cast<const dtBVNode*>(data + bvAt);
    for (int i = 0; i < h.bvNodeCount; ++i) {
        // A leaf holds a polygon index, an inner node the negated number of nodes to skip when its
        // box is missed. With 9 nodes and 6 polygons, -9 to 5 pass.
        const int n = nodes[i].i;
        if (n >= h.polyCount || n < -h.bvNodeCount) return fail("bounding tree index");
    }
    const auto* cons = reinterpret_cast<const dtOffMeshConnection*>(data + offMeshAt);
    for (int i = 0; i < h.offMeshConCount; ++i) {
        const dtOffMeshConnection& c = cons[i];
        // A connection must point at a polygon in the off-mesh part. Its position is two points of
        // three floats, hence the second check at + 3.
        if (c.poly < h.offMeshBase || c.poly >= h.polyCount || !finite3(c.pos) || !finite3(c.pos + 3) ||
            !std::isfinite(c.rad)) {
            return fail("off-mesh connection");
        }
    }
    return true;
}

}  // namespace detail

}  // namespace rd::nav
