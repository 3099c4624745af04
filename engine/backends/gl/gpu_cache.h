#pragma once
// GPU copies of engine data: vertex arrays of meshes and textures of pictures, made the first
// time each is drawn and kept while the data lives (assets are shared pointers; the built-in
// shapes live for the whole process). Needs the GL context current; main thread only.
#include <cstdint>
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

/// A vertex as the GPU holds it: position and texture coordinates as floats, the unit normal in
/// 10 bits a component and the colour in 8 (mesh colours are 0..1), and the part index of a
/// batched draw: 32 bytes instead of 52 as floats, on a software GL whose buffers are heap.
struct PackedVertex {
    float position[3];
    std::uint32_t normal;  ///< signed normalised 10:10:10:2, x in the low bits
    float uv[2];
    std::uint8_t color[4];  ///< normalised
    float part;
};
static_assert(sizeof(PackedVertex) == 32);

/// The 10:10:10:2 form of a normal (each component clamped to -1..1).
std::uint32_t packNormal(const glm::vec3& n);

/// Appends the mesh's vertices with this part index; missing normals, uvs and colours take
/// defaults.
void appendVertices(const Mesh& mesh, std::vector<PackedVertex>& data, float part = 0);
/// Appends the mesh's triangles offset by `base`, leaving out those naming missing vertices (they
/// would read past the buffer).
void appendTriangles(const Mesh& mesh, std::uint32_t base, std::vector<std::uint32_t>& indices);
/// Uploads packed vertices: position, normal, uv and colour at locations 0 to 3, the part index
/// at 4 when `withPart`.
void upload(GpuMesh& gpu, const std::vector<PackedVertex>& data, const std::vector<std::uint32_t>& indices,
            bool withPart);

/// A new 2D texture of one level, filtered linearly and clamped at its edges (render targets, the
/// glyph pages, small masks); left bound. `pixels` may be null to fill it later.
unsigned makeClampedTexture(int internalFormat, int width, int height, unsigned format, const void* pixels);
/// A clamped single-channel coverage texture (glyph pages, masks) that reads as white with the
/// coverage in alpha, so that a program multiplying a colour by its texture draws it; left bound.
unsigned makeCoverageTexture(int width, int height, const void* pixels);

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
