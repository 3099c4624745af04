/*
 * Renders a frame in two stages: the 3D view seen by the main camera, then the UI canvases on top
 * at full window size. The view goes straight to the bound framebuffer, or first to an offscreen
 * target that is multisampled or a plain texture; multisampling is tried first, and a frame uses
 * at most one of the two. Each bind step remembers the framebuffer it replaces, and the matching
 * resolve or finish step must follow it, before the UI, to bring the picture back there. Mesh,
 * texture and glyph storage is shared by the scene, effects and UI renderers built in the
 * constructor. Targets are created on first use and remade on a size change, and a refused one is
 * switched off so that drawing goes on without it.
 */
#include "engine/backends/gl/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/backends/gl/effects_renderer.h"
#include "engine/backends/gl/gl_program.h"
#include "engine/backends/gl/glyph_atlas.h"
#include "engine/backends/gl/gpu_cache.h"
#include "engine/backends/gl/render_settings.h"
#include "engine/backends/gl/scene_renderer.h"
#include "engine/backends/gl/ui_renderer.h"
#include "engine/log.h"
#include "engine/render.h"

namespace rd {

// Holds the GL state behind the public class. The caches and the atlas are declared before the
// scene and effects renderers that receive them, so C++ destroys them after those renderers.
struct GlRenderer::Impl {
    gl::MeshCache meshes;
    gl::TextureCache textures;
    gl::GlyphAtlas atlas;
    std::unique_ptr<gl::SceneRenderer> scene;
    std::unique_ptr<gl::EffectsRenderer> effects;
    long frames = 0;
    // The render settings of the scene last seen, read again when the active scene changes.
    int settingsScene = -1;
    // Starts outside the usual colour range, and settingsScene starts at -1 where render() uses 0
    // for no active scene, so the first frame with a camera reads the settings.
    glm::vec3 settingsBackground{-1.0f};
    gl::RenderSettings settings;
    bool errorLogged = false;
    // The multisampled target of the 3D view, remade when the size changes.
    int msaaSamples = 0;
    // Zero means not created, which releaseMsaa relies on; a zero width and height make the next
    // bindMsaa build the target.
    unsigned msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
    int msaaWidth = 0, msaaHeight = 0;

    /// Binds the multisampled target for a frame of width × height; false when there is none.
    bool bindMsaa(int width, int height) {
        // Both 0 and 1 mean no multisampling. The failure paths below store 0 here, so later
        // frames leave at once instead of asking the driver again.
        if (msaaSamples <= 1) return false;
        if (width != msaaWidth || height != msaaHeight) {
            releaseMsaa();
            GLint most = 0;
            glGetIntegerv(GL_MAX_SAMPLES, &most);
            // The request is cut to the driver's limit: 8 wanted with a limit of 4 gives 4, while
            // a limit of 1 turns multisampling off.
            const int samples = std::min(msaaSamples, static_cast<int>(most));
            if (samples <= 1) {
                msaaSamples = 0;
                return false;
            }
            glGenFramebuffers(1, &msaaFbo);
            glGenRenderbuffers(1, &msaaColor);
            glGenRenderbuffers(1, &msaaDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
            // Colour and depth need the same sample count, or the framebuffer would be incomplete.
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
            glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
            GLint previous = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
            glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
            const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            // The caller's framebuffer goes back before the result is examined. A failure then
            // leaves the binding untouched, and on success the query below records the caller's
            // framebuffer rather than msaaFbo.
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
            if (!complete) {
                Log::warning("anti-aliasing: the driver refuses a multisampled buffer; drawing without");
                releaseMsaa();
                msaaSamples = 0;
                return false;
            }
            msaaWidth = width;
            msaaHeight = height;
        }
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
        return true;
    }
    /// Resolves the multisampled view into the framebuffer bound before bindMsaa.
    void resolveMsaa(int width, int height) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
        // GL requires equal source and destination sizes when resolving samples, so this path
        // cannot scale. Only colour is copied; the depth of the 3D view is not carried over to the
        // destination.
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    }
    void releaseMsaa() {
        if (msaaFbo) glDeleteFramebuffers(1, &msaaFbo);
        if (msaaColor) glDeleteRenderbuffers(1, &msaaColor);
        if (msaaDepth) glDeleteRenderbuffers(1, &msaaDepth);
        msaaFbo = msaaColor = msaaDepth = 0;
        msaaWidth = msaaHeight = 0;
    }
    // The framebuffer to return to after the 3D view. Both offscreen paths can share it because
    // render() tries bindPost only when bindMsaa returned false.
    GLint target = 0;
    bool timePasses = false;
    /// Milliseconds since `start` once the GL has finished (timePasses only), restarting the clock.
    double lap(std::chrono::steady_clock::time_point& start) const {
        if (!timePasses) return 0;
        // GL calls may return before their work is done, so without this wait the clock would
        // measure mostly the time spent issuing commands. Resetting start makes the next lap cover
        // only the following pass.
        glFinish();
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - start).count();
        start = now;
        return ms;
    }

    // The post filter's target: the 3D view as a texture, remade when the size changes.
    bool postWanted = false;
    // The constructor builds at most one of these: smooth when post anti-aliasing is asked for,
    // upscale when only a smaller view or a missing window depth buffer calls for the texture.
    gl::Program smooth, upscale;
    unsigned postFbo = 0, postColor = 0, postDepth = 0, postVao = 0;
    int postWidth = 0, postHeight = 0;

    /// The 3D view's share of the window's pixels along each side (1: all).
    float renderScale = 1;
    /// Whether the window has a depth buffer; without one the view always goes through the
    /// post filter's target (copied when there is no filter).
    bool windowDepth = true;

    /// Binds the post filter's target for a frame; false when there is none.
    bool bindPost(int width, int height) {
        // The detour is skipped only when all three reasons for it are absent: no filter, full
        // scale, and a window with its own depth buffer.
        if (!postWanted && renderScale >= 1 && windowDepth) return false;
        if (width != postWidth || height != postHeight) {
            releasePost();
            postColor = gl::makeClampedTexture(GL_RGBA8, width, height, GL_RGBA, nullptr);
            // Depth is only tested while drawing and never sampled by the final pass, so a
            // renderbuffer is enough; the colour must be a texture because finishPost reads it.
            glGenRenderbuffers(1, &postDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, postDepth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
            GLint previous = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
            glGenFramebuffers(1, &postFbo);
            glBindFramebuffer(GL_FRAMEBUFFER, postFbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, postColor, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, postDepth);
            const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
            if (!complete) {
                Log::warning("anti-aliasing: the driver refuses a texture target; drawing without");
                releasePost();
                postWanted = false;
                renderScale = 1;
                return false;
            }
            postWidth = width;
            postHeight = height;
        }
        // Read on each frame, not just when the target is made, since the caller may bind a
        // different framebuffer from one frame to the next.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        glBindFramebuffer(GL_FRAMEBUFFER, postFbo);
        return true;
    }
    /// Filters (or, without the filter, scales) the view into the framebuffer bound before
    /// bindPost, over the whole window of width × height.
    void finishPost(int width, int height) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        glViewport(0, 0, width, height);
        // The triangle must replace every pixel, so state left over from the scene or effects
        // passes must not reject, blend or cull it. The depth mask is turned back on at the end;
        // the tests stay off.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        if (postWanted) {
            smooth.use();
            smooth.set("uImage", 0);
            smooth.set("uSize", glm::ivec2(postWidth, postHeight));
            // The size of one texel in texture coordinates, taken from the view and not the
            // window: a view 800 wide gives 1/800 even when the window is 1600 wide.
            smooth.set("uTexel", glm::vec2(1.0f / static_cast<float>(postWidth),
                                           1.0f / static_cast<float>(postHeight)));
        } else {
            // A drawn triangle rather than a filtered blit: software GL blits through a slower path.
            upscale.use();
            upscale.set("uImage", 0);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, postColor);
        // A core profile refuses to draw without a bound vertex array, even one like this that has
        // no attributes set up.
        glBindVertexArray(postVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
    }
    void releasePost() {
        if (postFbo) glDeleteFramebuffers(1, &postFbo);
        if (postColor) glDeleteTextures(1, &postColor);
        if (postDepth) glDeleteRenderbuffers(1, &postDepth);
        postFbo = postColor = postDepth = 0;
        postWidth = postHeight = 0;
    }
    // Deletes GL objects, so the context must still be current here. The body runs before the
    // members are destroyed.
    ~Impl() {
        releaseMsaa();
        releasePost();
        if (postVao) glDeleteVertexArrays(1, &postVao);
    }
};

namespace {

/// Whether the window's own framebuffer has a depth buffer.
bool windowHasDepth() {
    // Clears errors left by earlier calls, so that the check at the end reflects only the queries
    // made here.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    GLint bits = 0;
    // Asking for the size of an attachment that does not exist is itself a GL error, which the
    // check below would take as a driver that will not say, and so report a depth buffer.
    if (type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                              &bits);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // A driver that will not say is taken to have one, as every window had before.
    if (glGetError() != GL_NO_ERROR) return true;
    return type != GL_NONE && bits > 0;
}

}  // namespace

GlRenderer::GlRenderer(GlRendererOptions options) : impl_(std::make_unique<Impl>()) {
    std::vector<std::filesystem::path> fonts = options.fonts.empty() ? gl::defaultFontFiles() : options.fonts;
    // A font that fails to open is reported and skipped, so one bad path does not stop the others
    // from joining the chain in their given order.
    for (const auto& f : fonts) {
        std::string error;
        if (!impl_->atlas.addFallback(f, &error)) Log::warning("fonts: " + error);
    }
    if (impl_->atlas.fallbackCount() == 0)
        Log::warning(
            "fonts: none of the default fonts opened; labels stay blank (install fonts-wqy-microhei)");
    impl_->scene = std::make_unique<gl::SceneRenderer>(
        options.dialect, impl_->meshes, impl_->textures,
        gl::SceneRendererOptions{options.shadowMapSize, options.timePasses, options.vertexLighting});
    impl_->timePasses = options.timePasses;
    impl_->textures.setAnisotropy(options.anisotropy);
    impl_->textures.setTrilinear(options.trilinear);
    impl_->msaaSamples = options.msaaSamples;
    if (options.postAntiAliasing) {
        std::string error;
        if (!impl_->smooth.build(gl::edgeSmoothShader(), options.dialect, &error))
            throw std::runtime_error(error);
        glGenVertexArrays(1, &impl_->postVao);
        impl_->postWanted = true;
    }
    // Values outside the range are pulled in: 0.1 becomes 0.25 and 2 becomes 1.
    impl_->renderScale = std::clamp(options.renderScale, 0.25f, 1.0f);
    impl_->windowDepth = windowHasDepth();
    // finishPost uses this program when there is no smoothing filter. The vertex array may not
    // exist yet, because the block above makes it only for the filter.
    if ((impl_->renderScale < 1 || !impl_->windowDepth) && !options.postAntiAliasing) {
        std::string error;
        if (!impl_->upscale.build(gl::upscaleShader(), options.dialect, &error))
            throw std::runtime_error(error);
        if (!impl_->postVao) glGenVertexArrays(1, &impl_->postVao);
    }
    impl_->effects = std::make_unique<gl::EffectsRenderer>(options.dialect, impl_->textures);
    impl_->effects->setParticleDensity(options.particleDensity);
    ui_ =
        std::make_unique<gl::UiRenderer>(options.dialect, impl_->textures, impl_->atlas, options.assetsRoot);
}

// Defined here because the types behind the two pointers are complete only in this file. ui_ is
// declared after impl_, so it goes first, while the textures and atlas it was built with still
// exist.
GlRenderer::~GlRenderer() = default;

void GlRenderer::setHiddenUi(std::vector<Ref<SceneObject>> objects) { ui_->setHidden(std::move(objects)); }

void GlRenderer::render(Engine& engine, int width, int height) {
    stats_ = {};
    Impl& m = *impl_;
    glViewport(0, 0, width, height);
    // glClear obeys both the scissor box and the depth mask, so leftovers from earlier drawing
    // could keep part of the frame or its depth from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    const Camera* camera = Camera::main();
    if (camera) {
        Scene* active = engine.activeScene();
        const int handle = active ? active->handle() : 0;
        const glm::vec3 bg(camera->backgroundColor);
        // The background colour is an input of readRenderSettings, so a change of it also triggers
        // a new read. Otherwise the parsed settings are reused, and problems are logged once per
        // read rather than every frame.
        if (handle != m.settingsScene || bg != m.settingsBackground) {
            std::vector<std::string> problems;
            const json& s = active ? active->settings() : json::object();
            m.settings = gl::readRenderSettings(s.contains("render") ? s["render"] : json(), bg, &problems);
            for (const auto& p : problems) Log::warning("scene " + (active ? active->name() : "") + ": " + p);
            m.settingsScene = handle;
            m.settingsBackground = bg;
        }
        // A scaled view: fewer pixels to shade, the same aspect; the UI stays at full size.
        const bool scaled = m.renderScale < 1 && m.msaaSamples <= 1;
        // Rounded to the nearest pixel and kept at 1 or more: 1366 at 0.5 gives 683, while a width
        // of 1 at 0.25 would round to 0, a size no target can have.
        const int viewW = scaled ? std::max(1, static_cast<int>(std::lround(width * m.renderScale))) : width;
        const int viewH =
            scaled ? std::max(1, static_cast<int>(std::lround(height * m.renderScale))) : height;
        const gl::FrameView view = gl::SceneRenderer::prepare(*camera, m.settings, viewW, viewH);
        const bool msaa = m.bindMsaa(width, height);
        // Tried only without multisampling. When both binds return false, the view is drawn
        // directly into the caller's framebuffer.
        const bool post = !msaa && m.bindPost(viewW, viewH);
        // Binding a framebuffer does not change the viewport, which still covers the window;
        // finishPost sets it back to full size.
        if (post) glViewport(0, 0, viewW, viewH);
        glClearColor(m.settings.fogColor.r, m.settings.fogColor.g, m.settings.fogColor.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m.scene->draw(engine, *camera, view, m.settings, stats_);
        auto clock = std::chrono::steady_clock::now();
        m.effects->draw(engine, view, stats_);
        // Also restarts the clock, so postMs below covers only the resolve or the filter.
        stats_.effectsMs = m.lap(clock);
        if (msaa) m.resolveMsaa(width, height);
        if (post) m.finishPost(width, height);
        stats_.postMs = m.lap(clock);
    } else {
        // Menus and loading screens have no camera: the UI over a plain background.
        glClearColor(0.08f, 0.08f, 0.09f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    auto uiClock = std::chrono::steady_clock::now();
    ui_->drawCanvases(engine, width, height, stats_);
    stats_.uiMs = m.lap(uiClock);
    // Reported once: a driver that refuses something tends to refuse it every frame.
    if (GLenum err = glGetError(); err != GL_NO_ERROR) {
        if (!m.errorLogged) Log::warning("OpenGL error " + std::to_string(err) + " while drawing a frame");
        m.errorLogged = true;
        // GL can hold several error flags and returns one per call, so the rest are drained to
        // keep them from being reported against the next frame.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Runs on the 300th call and each 300th after it, about every five seconds at 60 frames per
    // second, rather than on every frame.
    if (++m.frames % 300 == 0) {
        m.meshes.collect();
        m.textures.collect();
    }
}

// Four bytes per pixel, so 1920 × 1080 takes 8,294,400 bytes. Neither size may be negative, as the
// casts would turn it into a huge count.
std::vector<std::uint8_t> GlRenderer::readPixels(int width, int height) {
    std::vector<std::uint8_t> px(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Rows are packed without padding, which the buffer size and the row arithmetic below assume.
    // An alignment of 8 would pad a 3-pixel row from 12 to 16 bytes and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL counts rows from the bottom; pictures from the top.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> tmp(row);
    // Swaps rows in pairs from the outside in. With a height of 5, rows 0 and 4 then 1 and 3 trade
    // places and row 2 stays; going past the middle would undo the flip.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = px.data() + static_cast<size_t>(y) * row;
        std::uint8_t* b = px.data() + static_cast<size_t>(height - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    return px;
}

std::string GlRenderer::contextDescription() {
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        // glGetString returns null on an error, and a std::string must not be built from a null
        // pointer.
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_VERSION) + " | " + str(GL_RENDERER);
}

}  // namespace rd
