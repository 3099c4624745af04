/*
 * Joins lists of meshes into single vertex arrays and keeps them for reuse. A lookup hashes the
 * list, then compares it part by part, and builds and uploads a new batch only when none matches.
 * Each use is stamped with the current frame, so setFrame() has to run before the frame's lookups
 * for collect() to judge age correctly. GL objects are freed only by collect() and the destructor.
 */
#include "engine/backends/gl/batch_cache.h"

#include <epoxy/gl.h>

#include <functional>

namespace rd::gl {

namespace {

std::uint64_t hashOf(std::span<const BatchPart> parts) {
    std::uint64_t h = 1469598103934665603ull;
    for (const BatchPart& p : parts) {
        const std::uint64_t v =
            std::hash<const void*>{}(p.mesh) ^ (p.mesh->positions.size() << 20) ^ p.mesh->indices.size();
        // Multiplying after each xor makes the order of parts count. Equal hashes are harmless,
        // since matches() decides.
        h = (h ^ v) * 1099511628211ull;
    }
    return h;
}

}  // namespace

BatchCache::~BatchCache() {
    for (auto& [k, e] : entries_) release(e.gpu);
}

void BatchCache::release(GpuMesh& g) {
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ibo) glDeleteBuffers(1, &g.ibo);
    // Clearing the names makes a second release do nothing.
    g = {};
}

size_t BatchCache::size() const { return entries_.size(); }

bool BatchCache::matches(const Entry& e, std::span<const BatchPart> parts) {
    if (e.parts.size() != parts.size()) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const PartKey& k = e.parts[i];
        const Mesh* m = parts[i].mesh;
        // The same address may hold a new mesh once the old one is gone.
        if (k.mesh != m || k.vertices != m->positions.size() || k.indices != m->indices.size() ||
            (k.owned && k.owner.expired()))
            return false;
    }
    return true;
}

const GpuMesh& BatchCache::get(std::span<const BatchPart> parts) {
    const std::uint64_t h = hashOf(parts);
    auto [lo, hi] = entries_.equal_range(h);
    for (auto it = lo; it != hi; ++it)
        if (matches(it->second, parts)) {
            it->second.lastUsed = frame_;
            return it->second.gpu;
        }
    Entry e;
    e.lastUsed = frame_;
    std::vector<PackedVertex> data;
    std::vector<std::uint32_t> indices;
    std::uint32_t base = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const Mesh& mesh = *parts[k].mesh;
        const std::shared_ptr<Mesh>* owner = parts[k].owner;
        // Whether there was an owner is stored apart, because an empty weak_ptr also reports
        // itself expired and built-in shapes would never match.
        e.parts.push_back({&mesh, owner ? std::weak_ptr<Mesh>(*owner) : std::weak_ptr<Mesh>(),
                           owner && *owner, mesh.positions.size(), mesh.indices.size()});
        const auto part = static_cast<float>(k);  // each vertex names its part's matrix
        appendVertices(mesh, data, part);
        appendTriangles(mesh, base, indices);
        // Vertices of the parts so far: after parts of 100 and 50, the third starts at 150.
        base += static_cast<std::uint32_t>(mesh.positions.size());
    }
    upload(e.gpu, data, indices, true);
    // The map's nodes do not move on a rehash, so the reference holds until collect() drops the
    // entry.
    return entries_.emplace(h, std::move(e))->second.gpu;
}

void BatchCache::collect(long frame, long unusedFrames) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // With unusedFrames 60, a batch last drawn in frame 100 survives frame 160 and goes in
        // 161.
        bool gone = frame - it->second.lastUsed > unusedFrames;
        for (const PartKey& k : it->second.parts) gone = gone || (k.owned && k.owner.expired());
        if (gone) {
            release(it->second.gpu);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace rd::gl
