#pragma once
// GPU copies of engine data: vertex arrays of meshes and textures of pictures, made the first
// time each is drawn and kept while the data lives (assets are shared pointers; the built-in
// shapes live for the whole process). Needs the GL context current; main thread only.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render.h"

namespace rd::gl {

struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
    /// Bounds in the mesh's own space, for culling.
    glm::vec3 centre{0.0f};
    float radius = 0;
};

/// Appends the mesh's vertices interleaved as position, normal, uv and colour (12 floats), plus
/// `extra` after each when given; missing normals, uvs and colours take defaults.
void appendVertices(const Mesh& mesh, std::vector<float>& data, const float* extra = nullptr);
/// Appends the mesh's triangles offset by `base`, leaving out those naming missing vertices (they
/// would read past the buffer).
void appendTriangles(const Mesh& mesh, std::uint32_t base, std::vector<std::uint32_t>& indices);
/// Uploads interleaved float vertices whose attributes (locations 0, 1, ...) have these sizes.
void upload(GpuMesh& gpu, const std::vector<float>& data, const std::vector<std::uint32_t>& indices,
            std::initializer_list<int> attributeSizes);

/// A new 2D texture of one level, filtered linearly and clamped at its edges (render targets, the
/// glyph pages, small masks); left bound. `pixels` may be null to fill it later.
unsigned makeClampedTexture(int internalFormat, int width, int height, unsigned format, const void* pixels);

class MeshCache {
public:
    MeshCache() = default;
    ~MeshCache();
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;

    /// The GPU copy of a mesh; `owner` is the asset's pointer (empty for built-in shapes).
    const GpuMesh& get(const Mesh& mesh, const std::shared_ptr<Mesh>& owner);
    /// Frees copies of meshes that are gone.
    void collect();
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        GpuMesh gpu;
        std::weak_ptr<Mesh> owner;
        bool owned = false;
        size_t vertices = 0, indices = 0;
    };
    static void release(GpuMesh& g);
    std::unordered_map<const Mesh*, Entry> entries_;
};

class TextureCache {
public:
    TextureCache();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// The GL texture of a picture (RGBA, rows top to bottom: v = 0 is the top row), with
    /// mipmaps for mesh textures; 0 for an empty picture. A picture read from a file gives up
    /// its pixels once uploaded (see Texture::file); a cache made later (after a lost context)
    /// decodes the file again.
    unsigned get(const std::shared_ptr<const Texture>& texture, bool mipmaps);
    /// Anisotropic filtering of mesh textures made from now on (1: off), where the driver has it.
    void setAnisotropy(int level) { anisotropy_ = level; }
    /// Mesh textures made from now on blend their two nearest mip levels (true), or read the
    /// nearest level only: half the texel reads, at the price of visible steps between levels.
    void setTrilinear(bool on) { trilinear_ = on; }
    /// A 1×1 white texture for plain colours.
    unsigned white() const { return white_; }
    void collect();
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        unsigned plain = 0, mipmapped = 0;
        std::weak_ptr<const Texture> owner;
    };
    unsigned make(const Texture& pixels, bool mipmaps);
    std::unordered_map<const Texture*, Entry> entries_;
    unsigned white_ = 0;
    int anisotropy_ = 4;
    bool trilinear_ = true;
};

}  // namespace rd::gl
