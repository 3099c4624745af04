#pragma once
// The 3D world of a frame: the directional light's shadow map, lit meshes (opaque, then the
// translucent ones back to front), the sky behind them. Reads the components of every loaded
// scene; changes nothing. Needs the GL context current; main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backends/gl/batch_cache.h"
#include "engine/backends/gl/frame_view.h"
#include "engine/backends/gl/gl_program.h"
#include "engine/backends/gl/gpu_cache.h"
#include "engine/backends/gl/render_settings.h"
#include "engine/engine.h"
#include "engine/render.h"

namespace rd {
class MeshRenderer;
}

namespace rd::gl {

struct SceneRendererOptions {
    /// Texels along the shadow map's side; 0 turns shadows off.
    int shadowMapSize = 2048;
    /// Fill DrawStats' pass times (finishing the GL work after each pass).
    bool timePasses = false;
    /// Sky and sun lit at the vertices (litVertexLightingShader), for the cheapest quality.
    bool vertexLighting = false;
};

class SceneRenderer {
public:
    /// Builds the programs; throws std::runtime_error with the compiler's log on failure.
    SceneRenderer(GlslDialect dialect, MeshCache& meshes, TextureCache& textures,
                  SceneRendererOptions options = {});
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Draws what `camera` sees into the bound framebuffer (already cleared). `view` comes
    /// from prepare().
    void draw(Engine& engine, const Camera& camera, const FrameView& view, const RenderSettings& settings,
              DrawStats& stats);
    /// Uploads the meshes and textures of the renderers and particle systems made since the
    /// last call, drawn yet or not: a pool's enemies wait inactive, and their first appearance
    /// would otherwise upload (and build mipmaps) in the middle of play. draw() calls it; the
    /// first call for an engine leaves the walk to the second, so the first frame comes sooner.
    void warm(Engine& engine);
    /// The camera's matrices and the fog for a viewport.
    static FrameView prepare(const Camera& camera, const RenderSettings& settings, int width, int height);

private:
    struct Item {
        const GpuMesh* mesh;  // level 0 for round primitives
        BatchPart part;       // the same mesh, for drawing with others
        glm::mat4 model;
        glm::vec4 color;
        unsigned texture;
        float depth;               // along the view, for sorting
        const Material* material;  // the plain one when the renderer names none
        const Transform* root;     // the top of its object's tree: parts of one tree draw together
        std::optional<PrimitiveShape> round;
        int detail;  // of a round primitive, from the pixels it covers
        bool visible;
        bool mirrored;  // a mirroring placement turns the winding around
    };
    /// Consecutive opaque items drawn in one call (one item: drawn alone).
    struct Group {
        size_t first, count;
        float depth;
        int detail;  // the finest any of its round parts needs
    };
    void collect(Engine& engine, const FrameView& view, DrawStats& stats);
    void groupOpaque(DrawStats& stats);
    void shadowPass(const Light& sun, const Camera& camera, const RenderSettings& settings, DrawStats& stats);
    void setMaterial(const Item& item, bool blending);
    /// Draws items[0..count) with item 0's material: alone, or as one batch.
    void drawParts(const Item* items, size_t count, int detail, DrawStats& stats);
    void ensureShadowMap(int size);
    /// The cheap preset's sky: the dome at the far plane, then the sun's disc added over it.
    void drawSkyDome(const Camera& camera, const FrameView& view, const RenderSettings& settings,
                     const glm::vec3& sunDirection, const glm::vec3& sunColor, DrawStats& stats);
    /// The mesh a part is drawn with at a detail level.
    BatchPart partAt(const BatchPart& part, const std::optional<PrimitiveShape>& round, int detail) const;

    MeshCache& meshes_;
    TextureCache& textures_;
    SceneRendererOptions options_;
    Program lit_, shadow_, sky_, sunDisc_;
    unsigned skyVao_ = 0;
    // The dome's directions (static) and the sun's cap (rebuilt each frame), cheap preset only.
    unsigned domeVao_ = 0, domeVbo_ = 0, discVao_ = 0, discVbo_ = 0;
    int domeVertices_ = 0;
    unsigned shadowFbo_ = 0, shadowTexture_ = 0;
    int shadowSize_ = 0;
    glm::mat4 shadowMatrix_{1.0f};
    bool shadowReady_ = false;
    std::vector<Item> opaque_, translucent_;
    std::vector<Group> groups_;
    Material plain_;
    struct Caster {
        const GpuMesh* mesh;
        BatchPart part;
        glm::mat4 model;
        glm::vec3 centre;
        float radius;
        /// A round primitive, drawn at the detail its size in shadow texels needs.
        std::optional<PrimitiveShape> round;
        const Transform* root;
        /// Marked drawn when its shadow is drawn: a culled character off screen whose shadow
        /// falls in view must move its limbs.
        MeshRenderer* renderer;
    };
    std::vector<Caster> casters_;
    long frame_ = -1;
    BatchCache batches_;
    long frames_ = 0;
    const Engine* warmed_ = nullptr;  // the engine warm() last saw, and its last instance id then
    int warmedUpTo_ = 0;
    // Per-draw scratch: the parts of a batch and their uniforms.
    std::vector<BatchPart> parts_;
    std::vector<glm::mat4> partModels_;
    std::vector<glm::mat3> partNormals_;
    std::vector<glm::vec4> partColors_;
};

}  // namespace rd::gl
