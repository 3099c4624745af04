#pragma once
// Draws the engine's world each frame through OpenGL 3.3 core (or ES 3.0): the main camera's
// view of every loaded scene (shadowed, lit and fogged meshes, the sky, particles, trails),
// then the UI canvases. It only reads components; nothing in the game calls it. Create it with
// the GL context current and use it on that thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/gl/frame_view.h"
#include "engine/backends/gl/gl_shaders.h"
#include "engine/engine.h"

namespace rd::gl {
class UiRenderer;
}

namespace rd {

struct GlRendererOptions {
    gl::GlslDialect dialect = gl::GlslDialect::Desktop330;
    /// Texels along the shadow map's side; 0 turns shadows off.
    int shadowMapSize = 2048;
    /// Anisotropic filtering of mesh textures (1: off), where the driver offers it.
    int anisotropy = 4;
    /// The share of particles drawn, 0..1.
    float particleDensity = 1;
    /// Samples per pixel of the 3D view (0 or 1: none). Drawn into a multisampled buffer and
    /// resolved into the bound framebuffer before the UI; fewer when the driver allows fewer.
    int msaaSamples = 0;
    /// Without multisampling (none asked for, or the driver gives none): draw the 3D view into
    /// a texture and smooth its edges with a cheap post filter before the UI.
    bool postAntiAliasing = false;
    /// The 3D view's resolution as a share of the window's along each side (0.25..1), drawn
    /// into a texture and scaled up before the UI; used without multisampling only.
    float renderScale = 1;
    /// Mesh textures blend between mip levels; false: the nearest level only (cheaper on software GL).
    bool trilinear = true;
    /// Sky and sun lit at the vertices: no specular highlights or shadows, far less work per
    /// pixel (surfaces lit by point lights or glowing are still shaded per pixel).
    bool vertexLighting = false;
    /// Time each pass into stats() (for profiling; each pass then waits for the GL to finish).
    bool timePasses = false;
    /// Resolves font paths that labels name; empty: labels use the default fonts.
    std::filesystem::path assetsRoot;
    /// The fallback font chain; empty: gl::defaultFontFiles().
    std::vector<std::filesystem::path> fonts;
};

class GlRenderer {
public:
    /// Builds programs and resources in the current context. Throws std::runtime_error with the
    /// reason (a shader log, no usable font) when it cannot.
    explicit GlRenderer(GlRendererOptions options = {});
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Draws a whole frame into the bound framebuffer of width × height pixels.
    void render(Engine& engine, int width, int height);
    /// Counters of the last render().
    const gl::DrawStats& stats() const { return stats_; }
    /// For overlays drawn after render() (begin / fill / text / end).
    gl::UiRenderer& ui() { return *ui_; }
    /// UI objects whose trees are not drawn (see UiRenderer::setHidden).
    void setHiddenUi(std::vector<Ref<SceneObject>> objects);

    /// The bound framebuffer's pixels: RGBA, rows top to bottom.
    static std::vector<std::uint8_t> readPixels(int width, int height);
    /// "version | renderer" of the current context, for logs.
    static std::string contextDescription();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<gl::UiRenderer> ui_;
    gl::DrawStats stats_;
};

}  // namespace rd
