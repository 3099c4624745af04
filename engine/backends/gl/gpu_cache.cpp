/*
 * Turns meshes and pictures into GL objects on first use and hands the same objects back while
 * their source lives. A mesh is packed into vertices and indices, measured for its bounds and
 * uploaded; a picture gets up to two textures, one plain and one with mipmaps. Both caches are
 * keyed by address and hold weak pointers, so a lookup can tell a reused address from the object
 * it once held, and collect() frees entries whose owner has died. GL names are plain integers
 * here: an entry that holds some must have them deleted before it is erased.
 */
#include "engine/backends/gl/gpu_cache.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/web.h"

namespace rd::gl {

unsigned makeClampedTexture(int internalFormat, int width, int height, unsigned format, const void* pixels) {
    unsigned id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // The default minifying filter expects mipmaps; with this single level the texture would be
    // incomplete, so a filter that reads one level has to be set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

unsigned makeCoverageTexture(int width, int height, const void* pixels) {
    // Rows are tightly packed single bytes, while GL by default expects each row to start on a
    // multiple of 4: a width of 5 would be read as 8 bytes a row and shear the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const unsigned id = makeClampedTexture(GL_R8, width, height, GL_RED, pixels);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    // The four swizzle parameters are consecutive enum values, so adding i walks through R, G, B
    // and A.
    for (int i = 0; i < 4; ++i)
        glTexParameteri(GL_TEXTURE_2D, static_cast<GLenum>(GL_TEXTURE_SWIZZLE_R + i), swizzle[i]);
    return id;
}

std::uint32_t packNormal(const glm::vec3& n) {
    auto q = [](float v) {
        // Rounds to -511..511, so that 1 and -1 are symmetric. The mask keeps the low ten bits of
        // the two's complement: -1 becomes -511, stored as 513, and cannot spill into the next
        // component.
        const int i = static_cast<int>(std::lround(std::clamp(v, -1.0f, 1.0f) * 511.0f));
        return static_cast<std::uint32_t>(i) & 0x3ffu;
    };
    return q(n.x) | (q(n.y) << 10) | (q(n.z) << 20);
}

// Positions decide the vertex count; the other arrays may be shorter, and each vertex past their
// end takes an upward normal, a zero uv or opaque white. Existing contents of data stay, so
// several meshes can share one buffer.
void appendVertices(const Mesh& mesh, std::vector<PackedVertex>& data, float part) {
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const glm::vec3& p = mesh.positions[i];
        const glm::vec3 nr = i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0, 1, 0);
        const glm::vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : glm::vec2(0.0f);
        const glm::vec4 c = i < mesh.colors.size() ? mesh.colors[i] : glm::vec4(1.0f);
        data.push_back({{p.x, p.y, p.z},
                        packNormal(nr),
                        {uv.x, uv.y},
                        {byte(c.r), byte(c.g), byte(c.b), byte(c.a)},
                        part});
    }
}

// For a shared buffer, base is the number of vertices that were in it before this mesh was
// appended.
void appendTriangles(const Mesh& mesh, std::uint32_t base, std::vector<std::uint32_t>& indices) {
    const size_t n = mesh.positions.size();
    // Comparing t + 2 with the size avoids an unsigned underflow on an empty list and drops an
    // unfinished last triangle: 7 indices give two triangles.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        if (mesh.indices[t] < n && mesh.indices[t + 1] < n && mesh.indices[t + 2] < n)
            indices.insert(indices.end(),
                           {base + mesh.indices[t], base + mesh.indices[t + 1], base + mesh.indices[t + 2]});
}

void upload(GpuMesh& gpu, const std::vector<PackedVertex>& data, const std::vector<std::uint32_t>& indices,
            bool withPart) {
    glGenVertexArrays(1, &gpu.vao);
    // The vertex array records the attribute layout and the index buffer binding, so it must be
    // bound before both are set up.
    glBindVertexArray(gpu.vao);
    glGenBuffers(1, &gpu.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(PackedVertex)), data.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &gpu.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    constexpr GLsizei stride = sizeof(PackedVertex);
    auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, position)));
    glEnableVertexAttribArray(1);
    // This packed format has to be declared with 4 components even though the top two bits are
    // left at zero.
    glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride, at(offsetof(PackedVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(PackedVertex, color)));
    // Without it location 4 stays disabled, and a shader reading it gets the context's current
    // constant value instead of the buffer.
    if (withPart) {
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, part)));
    }
    // Unbinding keeps a later index buffer binding from replacing the one recorded in this vertex
    // array.
    glBindVertexArray(0);
    gpu.indexCount = static_cast<int>(indices.size());
}

MeshCache::~MeshCache() {
    for (auto& [k, e] : entries_) release(e.gpu);
}

void MeshCache::release(GpuMesh& g) {
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ibo) glDeleteBuffers(1, &g.ibo);
    // Zeroing the names makes a second release harmless.
    g = {};
}

// The reference stays valid while other entries come and go, until this one is rebuilt or
// collected. Changes to a mesh are noticed only by its vertex and index counts, so edits that keep
// both do not reach the GPU.
const GpuMesh& MeshCache::get(const Mesh& mesh, const std::shared_ptr<Mesh>& owner) {
    auto it = entries_.find(&mesh);
    if (it != entries_.end()) {
        Entry& e = it->second;
        // The same address may hold a new mesh once the old one is gone.
        bool stale = (e.owned && e.owner.expired()) || e.vertices != mesh.positions.size() ||
                     e.indices != mesh.indices.size();
        if (!stale) return e.gpu;
        release(e.gpu);
        entries_.erase(it);
    }
    Entry e;
    e.owner = owner;
    // An empty weak pointer also counts as expired, so this flag is what tells a built-in shape
    // from an asset that has died.
    e.owned = static_cast<bool>(owner);
    e.vertices = mesh.positions.size();
    e.indices = mesh.indices.size();

    const size_t n = mesh.positions.size();
    glm::vec3 lo(0.0f), hi(0.0f);
    for (size_t i = 0; i < n; ++i) {
        // The first vertex starts the box; starting from zero would stretch the bounds of an
        // off-centre mesh to the origin. An empty mesh keeps a zero box.
        lo = i == 0 ? mesh.positions[i] : glm::min(lo, mesh.positions[i]);
        hi = i == 0 ? mesh.positions[i] : glm::max(hi, mesh.positions[i]);
    }
    e.gpu.centre = (lo + hi) * 0.5f;
    // Half the box's diagonal, so the sphere holds the whole box: a box of 2 × 2 × 1 has a
    // diagonal of 3 and a radius of 1.5.
    e.gpu.radius = glm::length(hi - lo) * 0.5f;
    std::vector<PackedVertex> data;
    data.reserve(n);
    appendVertices(mesh, data);
    std::vector<std::uint32_t> indices;
    indices.reserve(mesh.indices.size());
    appendTriangles(mesh, 0, indices);
    upload(e.gpu, data, indices, false);
    return entries_.emplace(&mesh, e).first->second.gpu;
}

void MeshCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Shapes without an owner are kept until the cache is destroyed.
        if (it->second.owned && it->second.owner.expired()) {
            release(it->second.gpu);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

TextureCache::TextureCache() {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

TextureCache::~TextureCache() {
    for (auto& [k, e] : entries_) {
        if (e.plain) glDeleteTextures(1, &e.plain);
        if (e.mipmapped) glDeleteTextures(1, &e.mipmapped);
    }
    glDeleteTextures(1, &white_);
}

namespace {

bool hasPixels(const Texture& t) {
    // Widened before multiplying: 30000 × 30000 × 4 bytes does not fit in an int.
    return t.width > 0 && t.height > 0 &&
           t.rgba.size() >= static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4;
}

/// The pixels of a picture whose copy was dropped, decoded again from its file; empty when the
/// file is gone or no longer holds a picture of that size.
Texture reread(const Texture& t) {
    Texture out;
    std::ifstream in(t.file, std::ios::binary);
    if (!in) return out;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::string error;
    if (!decodePicture(bytes, PictureLimits{}, out, error) || out.width != t.width || out.height != t.height)
        return {};
    return out;
}

}  // namespace

unsigned TextureCache::get(const std::shared_ptr<const Texture>& tex, bool mipmaps) {
    if (!tex || tex->width <= 0 || tex->height <= 0) return 0;
    auto it = entries_.find(tex.get());
    if (it != entries_.end() && it->second.owner.expired()) {
        // The same address now holds another picture.
        for (unsigned id : {it->second.plain, it->second.mipmapped})
            if (id) glDeleteTextures(1, &id);
        entries_.erase(it);
        it = entries_.end();
    }
    if (it == entries_.end()) {
        Entry e;
        e.owner = tex;
        it = entries_.emplace(tex.get(), e).first;
    }
    // Zero marks a variant not made yet. Plain and mipmapped differ in filtering and wrapping, so
    // a picture drawn both ways gets two textures.
    unsigned& id = mipmaps ? it->second.mipmapped : it->second.plain;
    if (id) return id;
    if (hasPixels(*tex)) {
        id = make(*tex, mipmaps);
    } else if (!tex->file.empty()) {
        // Reached when the pixels were given up, for instance after the other variant was made.
        const Texture again = reread(*tex);
        if (hasPixels(again)) id = make(again, mipmaps);
    }
    if (id && !tex->file.empty() && !tex->rgba.empty()) {
        // The GPU holds the picture now; its file gives the pixels again if the context is lost.
        // Pictures from files are made by the asset loader as mutable objects.
        std::vector<std::uint8_t>().swap(const_cast<Texture&>(*tex).rgba);
    }
    const unsigned made = id;  // id lives in the entry, which may go now
    // A failure is not remembered: the empty entry goes, and the next call tries again.
    if (!made && !it->second.plain && !it->second.mipmapped) entries_.erase(it);
    return made;
}

unsigned TextureCache::make(const Texture& tex, bool mipmaps) {
    unsigned id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex.width, tex.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 tex.rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        trilinear_ ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
        // The maximum may be queried only where the extension exists. The request is capped by it:
        // a level of 4 on a driver that allows 2 gives 2.
        if (anisotropy_ > 1 && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
            GLfloat most = 1;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            std::min(static_cast<GLfloat>(anisotropy_), most));
        }
        // Mesh uvs may run past 0..1 to tile a picture; the plain variant clamps, so that linear
        // filtering does not bring in the opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return id;
}

void TextureCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.owner.expired()) {
            // Either variant may never have been made, so each name is tested.
            for (unsigned id : {it->second.plain, it->second.mipmapped})
                if (id) glDeleteTextures(1, &id);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace rd::gl
