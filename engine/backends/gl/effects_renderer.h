#pragma once
// Particles and trails of a frame, after the meshes: particles as camera-facing sprites (their
// material's texture, else soft discs; alpha-blended, or additive when the material or the
// system's blending says so), trails as ribbons that face the camera and fade with the age of
// their points. Needs the GL context current; main thread.
#include <vector>

#include "engine/backends/gl/frame_view.h"
#include "engine/backends/gl/gl_program.h"
#include "engine/backends/gl/gpu_cache.h"
#include "engine/engine.h"
#include "engine/render.h"

namespace rd::gl {

/// Whether a particle system adds its light instead of covering what lies behind: its
/// material's blend when it has a material, else read by name from its class description ("additive": true,
/// or "blendMode"/"blending": "Additive"), so a system class that declares such a field is drawn additively;
/// false otherwise.
bool drawsAdditive(const ParticleSystem& system);
/// The share of a particle's alpha kept at this depth along the view (scene units): 1 from 0.8
/// on, falling to 0 at 0.3, where it is no longer drawn.
float nearFade(float depth);
/// The share of a particle's alpha kept when thinned (particle density below 1) for the share of
/// the view's height its quad spans: 1 up to a quarter, falling to 0 at half.
float largeFade(float viewShare);

class EffectsRenderer {
public:
    /// Builds the programs; throws std::runtime_error with the compiler's log on failure.
    EffectsRenderer(GlslDialect dialect, TextureCache& textures);
    /// The share of particles drawn, 0..1 (a lower quality draws fewer, a little larger, and
    /// fades those that would span much of the view: see largeFade).
    void setParticleDensity(float density) { density_ = density; }
    ~EffectsRenderer();
    EffectsRenderer(const EffectsRenderer&) = delete;
    EffectsRenderer& operator=(const EffectsRenderer&) = delete;

    /// Draws over the bound framebuffer, depth-tested against the meshes, without writing depth.
    void draw(Engine& engine, const FrameView& view, DrawStats& stats);

private:
    void drawParticles(Engine& engine, const FrameView& view, DrawStats& stats);
    void drawTrails(Engine& engine, const FrameView& view, DrawStats& stats);

    TextureCache& textures_;
    float density_ = 1;
    Program particle_, ribbon_;
    unsigned particleVao_ = 0, cornerVbo_ = 0, instanceVbo_ = 0;
    unsigned ribbonVao_ = 0, ribbonVbo_ = 0;
    struct Instance {
        glm::vec4 centreSize;
        glm::vec4 color;
        float depth;
        unsigned texture;
    };
    std::vector<Instance> alpha_, additive_;
    std::vector<float> instanceData_;
    std::vector<float> ribbonData_;
    size_t instanceCapacity_ = 0, ribbonCapacity_ = 0;  // bytes allocated in the streaming buffers
};

}  // namespace rd::gl
