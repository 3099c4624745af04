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
    std::vector<float> data;
    std::vector<std::uint32_t> indices;
    std::uint32_t base = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const Mesh& mesh = *parts[k].mesh;
        const std::shared_ptr<Mesh>* owner = parts[k].owner;
        e.parts.push_back({&mesh, owner ? std::weak_ptr<Mesh>(*owner) : std::weak_ptr<Mesh>(),
                           owner && *owner, mesh.positions.size(), mesh.indices.size()});
        const size_t n = mesh.positions.size();
        const auto part = static_cast<float>(k);
        for (size_t i = 0; i < n; ++i) {
            const glm::vec3& p = mesh.positions[i];
            const glm::vec3 nr = i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0, 1, 0);
            const glm::vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : glm::vec2(0.0f);
            const glm::vec4 c = i < mesh.colors.size() ? mesh.colors[i] : glm::vec4(1.0f);
            data.insert(data.end(), {p.x, p.y, p.z, nr.x, nr.y, nr.z, uv.x, uv.y, c.r, c.g, c.b, c.a, part});
        }
        // Indices naming missing vertices would read past the part: drop such triangles.
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            if (mesh.indices[t] < n && mesh.indices[t + 1] < n && mesh.indices[t + 2] < n)
                indices.insert(indices.end(), {base + mesh.indices[t], base + mesh.indices[t + 1],
                                               base + mesh.indices[t + 2]});
        base += static_cast<std::uint32_t>(n);
    }
    glGenVertexArrays(1, &e.gpu.vao);
    glBindVertexArray(e.gpu.vao);
    glGenBuffers(1, &e.gpu.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, e.gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &e.gpu.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 13 * sizeof(float);
    const int sizes[] = {3, 3, 2, 4, 1};
    size_t offset = 0;
    for (GLuint a = 0; a < 5; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset * sizeof(float)));
        offset += static_cast<size_t>(sizes[a]);
    }
    glBindVertexArray(0);
    e.gpu.indexCount = static_cast<int>(indices.size());
    return entries_.emplace(h, std::move(e))->second.gpu;
}

void BatchCache::collect(long frame, long unusedFrames) {
    for (auto it = entries_.begin(); it != entries_.end();) {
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
