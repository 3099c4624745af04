/*
 * Draws a frame's trails and particles as blended geometry over the finished meshes. Each pass
 * walks the live components, gathers plain floats in a reused vector, streams them into one buffer
 * and issues draws over ranges of it. Trails go first, so particles blend over them. Particles are
 * split into a covering list, sorted by depth, and an additive one, sorted by texture; both share
 * one instance buffer, the additive list after the other. draw() sets the GL state that both
 * passes rely on.
 */
#include "engine/backends/gl/effects_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

namespace rd::gl {

namespace {

void buildEffectOrThrow(Program& p, const ShaderSource& s, GlslDialect d) {
    std::string error;
    if (!p.build(s, d, &error)) throw std::runtime_error(error);
}

/// Capacity grows by doubling so a burst of particles does not reallocate every frame.
void upload(unsigned vbo, const std::vector<float>& data, size_t& capacity) {
    // The buffer stays bound on return, and drawParticles needs that for the attribute pointers it
    // sets afterwards.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const size_t bytes = data.size() * sizeof(float);
    if (bytes > capacity) {
        // From 3000 bytes, a need of 4000 allocates 6000. New storage drops the old contents,
        // which is fine as each upload writes everything from offset 0.
        capacity = std::max(bytes, capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
}

}  // namespace

float nearFade(float depth) {
    // A particle at the eye fills the view with one smear (blood from a hit on the player, a
    // puff at the lens) and costs a whole-window blend each: it fades out over the last half
    // unit and is left out nearer than that.
    constexpr float kGone = 0.3f, kFull = 0.8f;
    // A depth of 0.55 keeps half the alpha; points behind the eye have a negative depth and get 0.
    return std::clamp((depth - kGone) / (kFull - kGone), 0.0f, 1.0f);
}

float largeFade(float viewShare) {
    // A puff a metre from the eye spans most of the view and costs a blend of that many pixels
    // per particle; past a quarter of the view's height it fades, gone at half.
    constexpr float kFull = 0.25f, kGone = 0.5f;
    // A share of 0.375 keeps half.
    return std::clamp((kGone - viewShare) / (kGone - kFull), 0.0f, 1.0f);
}

bool drawsAdditive(const ParticleSystem& system) {
    if (system.material) return system.material->blend == BlendMode::Additive;
    // Looked up once per class: the field, if the class declares one.
    static std::unordered_map<const ClassInfo*, const FieldInfo*> fields;
    const ClassInfo* ci = &system.classInfo();
    auto it = fields.find(ci);
    // A class without such a field is stored as null, so the search is not repeated for it. The
    // field's value is read anew from each system.
    if (it == fields.end()) {
        const FieldInfo* f = nullptr;
        for (const char* name : {"additive", "blendMode", "blending"})
            if (!f) f = ci->field(name);
        it = fields.emplace(ci, f).first;
    }
    if (!it->second) return false;
    const json v = it->second->save(&system, SaveContext{});
    if (v.is_boolean()) return v.get<bool>();
    return v.is_string() && v.get<std::string>() == "Additive";
}

EffectsRenderer::EffectsRenderer(GlslDialect dialect, TextureCache& textures) : textures_(textures) {
    // The programs come before any buffer or array, since a constructor that throws does not run
    // the destructor and those names would leak.
    buildEffectOrThrow(particle_, particleShader(), dialect);
    buildEffectOrThrow(ribbon_, ribbonShader(), dialect);

    glGenVertexArrays(1, &particleVao_);
    glBindVertexArray(particleVao_);
    // Four corners in triangle strip order, shared by all particles.
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenBuffers(1, &cornerVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, cornerVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &instanceVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Attributes 1 and 2 advance once per particle, not per corner. Their pointers are left to
    // drawParticles, which moves them for each run.
    glVertexAttribDivisor(1, 1);
    glVertexAttribDivisor(2, 1);

    glGenVertexArrays(1, &ribbonVao_);
    glBindVertexArray(ribbonVao_);
    glGenBuffers(1, &ribbonVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, ribbonVbo_);
    // A ribbon vertex is position (3 floats), colour (4) and side (1), at byte offsets 0, 12 and
    // 28. The pointers refer to the buffer's name, so they stay valid when upload() reallocates
    // its storage.
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(7 * sizeof(float)));
    glBindVertexArray(0);
}

EffectsRenderer::~EffectsRenderer() {
    glDeleteVertexArrays(1, &particleVao_);
    glDeleteVertexArrays(1, &ribbonVao_);
    glDeleteBuffers(1, &cornerVbo_);
    glDeleteBuffers(1, &instanceVbo_);
    glDeleteBuffers(1, &ribbonVbo_);
}

void EffectsRenderer::draw(Engine& engine, const FrameView& view, DrawStats& stats) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Sprites and ribbons are tested against the meshes but must not hide one another, so they
    // write no depth.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Premultiplied colour: a fragment with alpha 0 adds its light, one with alpha covers.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    drawTrails(engine, view, stats);
    drawParticles(engine, view, stats);
    glDisable(GL_BLEND);
    // A depth clear obeys this mask, so it has to be on again before the next frame. Culling stays
    // off on return.
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

void EffectsRenderer::drawParticles(Engine& engine, const FrameView& view, DrawStats& stats) {
    alpha_.clear();
    additive_.clear();
    for (Component* c : engine.allOfType(classInfoOf<ParticleSystem>())) {
        auto* ps = static_cast<const ParticleSystem*>(c);
        if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
        auto& out = drawsAdditive(*ps) ? additive_ : alpha_;
        const Material* mat = ps->material.get();
        // Texture 0 stands for untextured and is carried through sorting and run building as such.
        const unsigned tex = mat && mat->texture ? textures_.get(mat->texture, true) : 0;
        const glm::vec4 tint = mat ? mat->color * glm::vec4(glm::vec3(1) + mat->emissive, 1) : glm::vec4(1);
        // A lower density draws every n-th particle, a little larger, so a puff keeps its body.
        const float density = std::clamp(density_, 0.05f, 1.0f);
        // Density 0.25 draws every 4th particle at 1.6 times its size; 0.5 draws every 2nd at
        // about 1.13 times.
        const int every = static_cast<int>(std::lround(1.0f / density));
        const float grow = every > 1 ? std::sqrt(static_cast<float>(every)) * 0.8f : 1.0f;
        const bool thinned = density < 1;
        int index = 0;
        for (const Particle& p : ps->particles()) {
            // Empty particles are skipped before counting, so they do not use up a turn in the
            // thinning.
            if (p.size <= 0 || index++ % every) continue;
            const float life = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 0.0f;
            // With an endSizeScale of 3, a particle halfway through its life is drawn at twice its
            // size.
            const float size = p.size * (1 + (ps->endSizeScale - 1) * life) * grow;
            const glm::vec4 v = view.view * glm::vec4(p.position, 1.0f);
            float fade = nearFade(-v.z);
            // Thinned particles (the cheap presets) also keep each one's share of the view small.
            if (thinned) fade = std::min(fade, largeFade(size * view.projection[1][1] * 0.5f / -v.z));
            if (fade <= 0) continue;
            glm::vec4 color = ps->colorOf(p) * tint;
            color.a *= fade;
            out.push_back({glm::vec4(p.position, size), color, -v.z, tex});
        }
    }
    if (alpha_.empty() && additive_.empty()) return;
    // Covering particles must be blended from far to near. The stable sort keeps equal depths in
    // the order gathered, so they do not swap from frame to frame.
    std::stable_sort(alpha_.begin(), alpha_.end(),
                     [](const Instance& a, const Instance& b) { return a.depth > b.depth; });
    // Additive light adds up in any order: grouped by texture, for fewer draws.
    std::stable_sort(additive_.begin(), additive_.end(),
                     [](const Instance& a, const Instance& b) { return a.texture < b.texture; });
    instanceData_.clear();
    for (auto* list : {&alpha_, &additive_})
        for (const Instance& i : *list)
            instanceData_.insert(instanceData_.end(),
                                 {i.centreSize.x, i.centreSize.y, i.centreSize.z, i.centreSize.w, i.color.r,
                                  i.color.g, i.color.b, i.color.a});
    glBindVertexArray(particleVao_);
    upload(instanceVbo_, instanceData_, instanceCapacity_);
    particle_.use();
    particle_.set("uView", view.view);
    particle_.set("uProjection", view.projection);
    particle_.set("uFogColor", view.fogColor);
    particle_.set("uFogDensity", view.fogDensity);
    particle_.set("uFogStart", view.fogStart);
    particle_.set("uTexture", 0);
    glActiveTexture(GL_TEXTURE0);
    const GLsizei stride = 8 * sizeof(float);
    // Moving the attribute pointers selects where a run begins: first = 10 starts at byte 320,
    // with colours at 336. The instance buffer must still be bound here.
    auto drawRun = [&](size_t first, size_t count, bool additive, unsigned texture) {
        if (!count) return;
        const auto offset = first * 8 * sizeof(float);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset + 4 * sizeof(float)));
        particle_.set("uAdditive", additive ? 1.0f : 0.0f);
        particle_.set("uTextured", texture ? 1.0f : 0.0f);
        // White is bound for untextured runs so that the sampler does not keep the previous run's
        // texture.
        glBindTexture(GL_TEXTURE_2D, texture ? texture : textures_.white());
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(count));
        ++stats.drawCalls;
        stats.triangles += static_cast<long>(count) * 2;
    };
    // Runs of the same texture in one draw each.
    auto drawRange = [&](const std::vector<Instance>& list, size_t base, bool additive) {
        size_t start = 0;
        // The loop goes one past the end to flush the last run. Only neighbours are joined, to
        // keep the depth order: textures A A B A take three draws.
        for (size_t i = 1; i <= list.size(); ++i)
            if (i == list.size() || list[i].texture != list[start].texture) {
                drawRun(base + start, i - start, additive, list[start].texture);
                start = i;
            }
    };
    drawRange(alpha_, 0, false);
    // The additive instances lie behind the alpha ones in the buffer, hence the base.
    drawRange(additive_, alpha_.size(), true);
    stats.particles += static_cast<int>(alpha_.size() + additive_.size());
}

void EffectsRenderer::drawTrails(Engine& engine, const FrameView& view, DrawStats& stats) {
    ribbonData_.clear();
    struct Strip {
        GLint first;
        GLsizei count;
        bool additive;
    };
    std::vector<Strip> strips;
    const double now = engine.clock().time;
    std::vector<glm::vec3> pts;
    std::vector<float> ages;
    for (Component* c : engine.allOfType(classInfoOf<TrailRenderer>())) {
        auto* tr = static_cast<const TrailRenderer*>(c);
        if (!tr->isActiveAndEnabled() || tr->width <= 0 || tr->time <= 0) continue;
        pts.clear();
        ages.clear();
        for (const TrailPoint& p : tr->points()) {
            pts.push_back(p.position);
            // Subtracted as doubles and only then narrowed, so ages stay precise when the clock
            // has run for long.
            ages.push_back(static_cast<float>(now - p.birth));
        }
        // The ribbon reaches the object itself, not only the last point laid.
        const glm::vec3 head = tr->transform().position();
        // A head on top of the last point would add a segment without direction, so it is left
        // out.
        if (!pts.empty() && glm::distance(pts.back(), head) > 1e-4f) {
            pts.push_back(head);
            ages.push_back(0);
        }
        if (pts.size() < 2) continue;
        // Counted in vertices of 8 floats, as glDrawArrays expects.
        const GLint first = static_cast<GLint>(ribbonData_.size() / 8);
        glm::vec3 lastSide(0.0f);
        for (size_t i = 0; i < pts.size(); ++i) {
            // The direction runs from the previous point to the next, which smooths corners; the
            // two ends use their single neighbour.
            const glm::vec3 along = pts[std::min(i + 1, pts.size() - 1)] - pts[i > 0 ? i - 1 : 0];
            const glm::vec3 toCamera = view.cameraPosition - pts[i];
            glm::vec3 side = glm::cross(along, toCamera);
            const float len = glm::length(side);
            // When the trail points straight at the camera, or its points coincide, the cross
            // product vanishes and the previous side is reused. At the first point that side is
            // zero, which pinches the ribbon to a point.
            side = len > 1e-6f ? side / len : lastSide;
            lastSide = side;
            // With a trail time of 2, a point aged 0.5 keeps 0.75 of its alpha; points older than
            // the trail time are held at 0.
            const float life = std::clamp(1.0f - ages[i] / tr->time, 0.0f, 1.0f);
            const glm::vec4 base = tr->material ? tr->color * tr->material->color : tr->color;
            const glm::vec4 col(glm::vec3(base), base.a * life);
            const glm::vec3 offset = side * (tr->width * 0.5f);
            for (float s : {1.0f, -1.0f}) {
                const glm::vec3 p = pts[i] + offset * s;
                ribbonData_.insert(ribbonData_.end(), {p.x, p.y, p.z, col.r, col.g, col.b, col.a, s});
            }
        }
        // Each trail is a strip of its own, so no triangles join one trail to the next. Two
        // vertices per point give 2n - 2 triangles for n points.
        strips.push_back({first, static_cast<GLsizei>(pts.size() * 2),
                          tr->material && tr->material->blend == BlendMode::Additive});
    }
    if (strips.empty()) return;
    glBindVertexArray(ribbonVao_);
    upload(ribbonVbo_, ribbonData_, ribbonCapacity_);
    ribbon_.use();
    ribbon_.set("uView", view.view);
    ribbon_.set("uProjection", view.projection);
    ribbon_.set("uFogColor", view.fogColor);
    ribbon_.set("uFogDensity", view.fogDensity);
    ribbon_.set("uFogStart", view.fogStart);
    for (const Strip& s : strips) {
        ribbon_.set("uAdditive", s.additive ? 1.0f : 0.0f);
        glDrawArrays(GL_TRIANGLE_STRIP, s.first, s.count);
        ++stats.drawCalls;
        stats.triangles += s.count - 2;
    }
    stats.trails += static_cast<int>(strips.size());
}

}  // namespace rd::gl
