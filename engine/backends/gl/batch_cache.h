#pragma once
// Vertex arrays that hold several meshes at once, each vertex with the index of its part, so
// that one draw shows a whole character (its rigid segments follow their bones through a small
// array of part matrices in the vertex shader). Made the first time a list of meshes is drawn
// together and shared by every object drawing the same list (all terrorists of one template);
// dropped when no frame has used them for a while or when a mesh in them is gone. Needs the GL
// context current; main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/backends/gl/gpu_cache.h"
#include "engine/render.h"

namespace rd::gl {

/// The most parts one batched draw takes: the vertex shader's part arrays hold this many (eight
/// vec4 slots a part, within the 256 that GLSL ES 3.00 guarantees with the shader's others).
inline constexpr int kMaxBatchParts = 20;

/// A mesh in a batch; `owner` is the asset's pointer (empty for built-in shapes).
struct BatchPart {
    const Mesh* mesh = nullptr;
    const std::shared_ptr<Mesh>* owner = nullptr;
};

class BatchCache {
public:
    BatchCache() = default;
    ~BatchCache();
    BatchCache(const BatchCache&) = delete;
    BatchCache& operator=(const BatchCache&) = delete;

    /// The vertex array of these parts in this order (at most kMaxBatchParts); vertex i of part
    /// k carries k in attribute 4. Bounds are not kept: the caller culls by its parts.
    const GpuMesh& get(std::span<const BatchPart> parts);
    /// The frame number that get() stamps on what it returns.
    void setFrame(long frame) { frame_ = frame; }
    /// Frees the batches that no frame since `frame - unusedFrames` drew, and those whose
    /// meshes are gone.
    void collect(long frame, long unusedFrames);
    size_t size() const;

private:
    struct PartKey {
        const Mesh* mesh;
        std::weak_ptr<Mesh> owner;
        bool owned;
        size_t vertices, indices;
    };
    struct Entry {
        std::vector<PartKey> parts;
        GpuMesh gpu;
        long lastUsed = 0;
    };
    static bool matches(const Entry& e, std::span<const BatchPart> parts);
    static void release(GpuMesh& g);
    std::unordered_multimap<std::uint64_t, Entry> entries_;
    long frame_ = 0;
};

}  // namespace rd::gl
