#include "engine/backends/gl/scene_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace rd::gl {

namespace {

using Planes = std::array<glm::vec4, 6>;

Planes frustumPlanes(const glm::mat4& m) {
    auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    Planes p = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                row(3) - row(1), row(3) + row(2), row(3) - row(2)};
    for (auto& q : p) q /= std::max(glm::length(glm::vec3(q)), 1e-6f);
    return p;
}

/// Milliseconds since `start` once the GL has finished, and restarts the clock; 0 when off.
double passTime(bool on, std::chrono::steady_clock::time_point& start) {
    if (!on) return 0;
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

bool sphereVisible(const Planes& planes, const glm::vec3& c, float r) {
    for (const auto& p : planes)
        if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
}

float maxScale(const glm::mat4& m) {
    return std::max(
        {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

void buildOrThrow(Program& p, const ShaderSource& s, GlslDialect d) {
    std::string error;
    if (!p.build(s, d, &error)) throw std::runtime_error(error);
}

bool isRound(const MeshRenderer& mr) {
    return !mr.mesh && (mr.primitive == PrimitiveShape::Sphere || mr.primitive == PrimitiveShape::Capsule ||
                        mr.primitive == PrimitiveShape::Cylinder);
}

/// The detail level of a round primitive whose bounding sphere spans `radius` pixels (or shadow
/// texels): on software GL every small triangle costs a whole block of shaded pixels, so a
/// distant limb with hundreds of them costs far more than it shows.
int detailFor(float radius) { return radius >= 40 ? 0 : radius >= 12 ? 1 : radius >= 4 ? 2 : 3; }

/// Rings of the sky dome, degrees above the horizon: close together near it, where the
/// gradient's square root bends most.
constexpr float kDomeRings[] = {-90, -45, -20, -8, -3, 0, 2, 5, 10, 18, 30, 45, 65, 90};
constexpr int kDomeSegments = 32;
/// Degrees from the sun's centre that its disc's cap spans: past it the disc adds under a
/// thousandth.
constexpr float kSunCapDegrees = 9;
constexpr int kSunCapSegments = 16;

glm::vec3 direction(float elevationDegrees, float azimuthDegrees) {
    const float e = glm::radians(elevationDegrees), a = glm::radians(azimuthDegrees);
    return {std::cos(e) * std::cos(a), std::sin(e), std::cos(e) * std::sin(a)};
}

/// The dome as a triangle list of unit directions.
std::vector<glm::vec3> domeDirections() {
    std::vector<glm::vec3> out;
    const float step = 360.0f / kDomeSegments;
    for (size_t r = 0; r + 1 < std::size(kDomeRings); ++r)
        for (int i = 0; i < kDomeSegments; ++i) {
            const float a0 = step * static_cast<float>(i), a1 = a0 + step;
            const glm::vec3 p00 = direction(kDomeRings[r], a0), p01 = direction(kDomeRings[r], a1);
            const glm::vec3 p10 = direction(kDomeRings[r + 1], a0), p11 = direction(kDomeRings[r + 1], a1);
            out.insert(out.end(), {p00, p10, p11, p00, p11, p01});
        }
    return out;
}

/// Uploads `directions` into a vertex array of one vec3 attribute (location 0).
void makeDirectionArray(unsigned& vao, unsigned& vbo, const std::vector<glm::vec3>& directions,
                        GLenum usage) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(directions.size() * sizeof(glm::vec3)),
                 directions.data(), usage);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    glBindVertexArray(0);
}

void setDepthRange(float nearValue, float farValue) {
    if (epoxy_is_desktop_gl())
        glDepthRange(nearValue, farValue);
    else
        glDepthRangef(nearValue, farValue);
}

const Light* strongestSun(Engine& engine) {
    const Light* sun = nullptr;
    for (Component* c : engine.allOfType(classInfoOf<Light>())) {
        auto* l = static_cast<const Light*>(c);
        if (l->type != LightType::Directional || !l->isActiveAndEnabled() || l->intensity <= 0) continue;
        if (!sun || l->intensity > sun->intensity) sun = l;
    }
    return sun;
}

/// The sky's colours and sun, which both skies take.
void setSkyColours(Program& sky, const RenderSettings& settings, glm::vec3 sunDirection, glm::vec3 sunColor) {
    sky.set("uZenith", settings.skyZenith);
    sky.set("uHorizon", settings.skyHorizon);
    sky.set("uGround", settings.skyGround);
    sky.set("uSunDirection", sunDirection);
    sky.set("uSunColor", sunColor);
}

}  // namespace

SceneRenderer::SceneRenderer(GlslDialect dialect, MeshCache& meshes, TextureCache& textures,
                             SceneRendererOptions options)
    : meshes_(meshes), textures_(textures), options_(options) {
    buildOrThrow(lit_, options_.vertexLighting ? litVertexLightingShader() : litShader(), dialect);
    buildOrThrow(shadow_, shadowShader(), dialect);
    if (options_.vertexLighting) {
        buildOrThrow(sky_, skyDomeShader(), dialect);
        buildOrThrow(sunDisc_, sunDiscShader(), dialect);
        const std::vector<glm::vec3> dome = domeDirections();
        domeVertices_ = static_cast<int>(dome.size());
        makeDirectionArray(domeVao_, domeVbo_, dome, GL_STATIC_DRAW);
        makeDirectionArray(discVao_, discVbo_, std::vector<glm::vec3>(3 * kSunCapSegments), GL_DYNAMIC_DRAW);
    } else {
        buildOrThrow(sky_, skyShader(), dialect);
    }
    glGenVertexArrays(1, &skyVao_);
    // A depth texture always sits on the shadow unit, so the lit program's samplers stay valid
    // with shadows off.
    ensureShadowMap(std::max(1, options_.shadowMapSize));
}

SceneRenderer::~SceneRenderer() {
    glDeleteVertexArrays(1, &skyVao_);
    for (unsigned vao : {domeVao_, discVao_})
        if (vao) glDeleteVertexArrays(1, &vao);
    for (unsigned vbo : {domeVbo_, discVbo_})
        if (vbo) glDeleteBuffers(1, &vbo);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
}

void SceneRenderer::ensureShadowMap(int size) {
    if (size == shadowSize_) return;
    if (!shadowTexture_) glGenTextures(1, &shadowTexture_);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    shadowSize_ = size;
}

FrameView SceneRenderer::prepare(const Camera& camera, const RenderSettings& settings, int width,
                                 int height) {
    FrameView v;
    v.view = camera.viewMatrix();
    v.projection = camera.projectionMatrix();
    v.viewProjection = v.projection * v.view;
    v.cameraPosition = camera.transform().position();
    v.fogColor = settings.fogColor;
    v.fogDensity = settings.fogDensity;
    v.fogStart = settings.fogStart;
    v.width = width;
    v.height = height;
    return v;
}

void SceneRenderer::warm(Engine& engine) {
    if (warmed_ != &engine) {
        warmed_ = &engine;
        warmedUpTo_ = 0;
        // Every level of the round primitives: a character walking closer passes through them all.
        for (int level = 0; level < kPrimitiveDetailLevels; ++level)
            for (PrimitiveShape s :
                 {PrimitiveShape::Sphere, PrimitiveShape::Capsule, PrimitiveShape::Cylinder})
                meshes_.get(primitiveMesh(s, level), {});
        // The first frame shows only what it draws: the start-up waits for no hidden picture.
        return;
    }
    const int since = warmedUpTo_;
    warmedUpTo_ = engine.lastInstanceId();
    if (warmedUpTo_ == since) return;
    for (Component* c : engine.allOfTypeSince(classInfoOf<MeshRenderer>(), since)) {
        auto* mr = static_cast<MeshRenderer*>(c);
        const Mesh& mesh = mr->drawnMesh();
        if (!mesh.indices.empty() && !mesh.positions.empty()) meshes_.get(mesh, mr->mesh.ptr);
        if (mr->material) {
            if (mr->material->texture) textures_.get(mr->material->texture, true);
        } else if (mr->texture) {
            textures_.get(mr->texture.ptr, true);
        }
    }
    for (Component* c : engine.allOfTypeSince(classInfoOf<ParticleSystem>(), since)) {
        const Material* mat = static_cast<ParticleSystem*>(c)->material.get();
        if (mat && mat->texture) textures_.get(mat->texture, true);
    }
}

void SceneRenderer::collect(Engine& engine, const FrameView& view, DrawStats& stats) {
    opaque_.clear();
    translucent_.clear();
    casters_.clear();
    const Planes planes = frustumPlanes(view.viewProjection);
    const glm::vec3 forward = -glm::vec3(glm::inverse(view.view)[2]);
    // Pixels that one scene unit spans at a distance of one unit from the camera.
    const float pixelsPerUnit = view.projection[1][1] * 0.5f * static_cast<float>(view.height);
    noteViewDrawn(engine);
    const long frame = engine.clock().frameCount;
    frame_ = frame;
    for (Component* c : engine.allOfType(classInfoOf<MeshRenderer>())) {
        auto* mr = static_cast<MeshRenderer*>(c);
        if (!mr->isActiveAndEnabled()) continue;
        const Mesh& mesh = mr->drawnMesh();
        if (mesh.indices.empty() || mesh.positions.empty()) continue;
        const GpuMesh& g = meshes_.get(mesh, mr->mesh.ptr);
        if (g.indexCount == 0) continue;
        const glm::mat4 model = mr->transform().localToWorld();
        const glm::vec3 centre = glm::vec3(model * glm::vec4(g.centre, 1.0f));
        const float radius = g.radius * maxScale(model);
        const Material* mat = mr->material ? mr->material.get() : &plain_;
        const glm::vec4 color = mr->color * mat->color;
        const bool opaque = mat->blend == BlendMode::Opaque && color.a >= 0.999f;
        const std::optional<PrimitiveShape> round =
            isRound(*mr) ? std::optional<PrimitiveShape>(mr->primitive) : std::nullopt;
        const Transform* root = mr->transform().root();
        const BatchPart part{&mesh, mr->mesh ? &mr->mesh.ptr : nullptr};
        if (opaque) casters_.push_back({&g, part, model, centre, radius, round, root, mr});
        const bool visible = sphereVisible(planes, centre, radius);
        if (visible) mr->drawnFrame = frame;
        if (!visible && !opaque) {
            ++stats.culled;
            continue;
        }
        int detail = 0;
        if (round) {
            const float distance = std::max(glm::distance(centre, view.cameraPosition), 0.01f);
            // The cheap preset takes each coarser level at about three times the size on screen:
            // its lighting at the vertices already shows the facets less than per-pixel light
            // does, and a crowd close by is tens of thousands of small triangles to set up.
            const float scale = options_.vertexLighting ? 0.35f : 1.0f;
            detail = detailFor(radius * pixelsPerUnit * scale / distance);
        }
        unsigned tex = 0;
        if (mr->material)
            tex = mat->texture ? textures_.get(mat->texture, true) : 0;
        else if (mr->texture)
            tex = textures_.get(mr->texture.ptr, true);
        // Opaque ones sort by their far side, so big backgrounds (the ground, long walls) come
        // after what stands in front of them.
        const float along = glm::dot(centre - view.cameraPosition, forward);
        const bool mirrored = glm::determinant(glm::mat3(model)) < 0;
        Item item{&g,  part, model, color,  tex,     opaque ? along + radius : along,
                  mat, root, round, detail, visible, mirrored};
        (opaque ? opaque_ : translucent_).push_back(item);
    }
    groupOpaque(stats);
    stats.meshes += static_cast<int>(translucent_.size());
}

void SceneRenderer::groupOpaque(DrawStats& stats) {
    // The parts of one object tree that look alike (material, texture, winding) draw as one
    // batch, each following its own placement: a character's two dozen segments in a call or
    // two. A batch is drawn when any of its parts is in view, so it stays the same batch while
    // its object walks along the view's edge.
    auto key = [](const Item& i) { return std::tie(i.root, i.material, i.texture, i.mirrored); };
    std::stable_sort(opaque_.begin(), opaque_.end(),
                     [&](const Item& a, const Item& b) { return key(a) < key(b); });
    groups_.clear();
    for (size_t i = 0; i < opaque_.size();) {
        size_t end = i + 1;
        while (end < opaque_.size() && end - i < static_cast<size_t>(kMaxBatchParts) &&
               key(opaque_[end]) == key(opaque_[i]))
            ++end;
        Group g{i, end - i, std::numeric_limits<float>::max(), kPrimitiveDetailLevels - 1};
        bool visible = false;
        for (size_t k = i; k < end; ++k) {
            const Item& it = opaque_[k];
            if (it.round) g.detail = std::min(g.detail, it.detail);
            if (!it.visible) continue;
            visible = true;
            g.depth = std::min(g.depth, it.depth);
        }
        if (visible) {
            groups_.push_back(g);
            stats.meshes += static_cast<int>(g.count);
        } else {
            stats.culled += static_cast<int>(g.count);
        }
        i = end;
    }
    // Near to far: what a nearer surface hides fails the depth test before it is shaded, and
    // shading pixels is most of a frame's cost on software GL.
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const Group& a, const Group& b) { return a.depth < b.depth; });
}

BatchPart SceneRenderer::partAt(const BatchPart& part, const std::optional<PrimitiveShape>& round,
                                int detail) const {
    return round ? BatchPart{&primitiveMesh(*round, detail), nullptr} : part;
}

void SceneRenderer::shadowPass(const Light& sun, const Camera& camera, const RenderSettings& settings,
                               DrawStats& stats) {
    ensureShadowMap(options_.shadowMapSize);
    const glm::vec3 dir = glm::normalize(sun.transform().forward());
    const Transform& ct = camera.transform();
    const float d = std::min(settings.shadowDistance, camera.farClipPlane);
    // The bounding sphere of the view from the camera out to the shadow distance.
    const float tanHalf = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    const float halfH = d * tanHalf, halfW = halfH * camera.aspect();
    const float radius = std::sqrt(0.25f * d * d + halfW * halfW + halfH * halfH);
    const glm::vec3 centre = ct.position() + ct.forward() * (d * 0.5f);
    const float back = 60;  // casters behind the sphere (towards the sun) still throw shadows into it
    const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 lightView = glm::lookAt(centre - dir * (radius + back), centre, up);
    glm::mat4 lightProj = glm::ortho(-radius, radius, -radius, radius, 0.1f, 2 * radius + back);
    // Snap to whole texels so shadow edges do not crawl as the camera moves.
    const float size = static_cast<float>(shadowSize_);
    glm::vec4 o = lightProj * lightView * glm::vec4(0, 0, 0, 1);
    o *= size * 0.5f;
    lightProj[3][0] += (std::round(o.x) - o.x) * 2.0f / size;
    lightProj[3][1] += (std::round(o.y) - o.y) * 2.0f / size;
    const glm::mat4 lightVP = lightProj * lightView;

    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    shadow_.use();
    shadow_.set("uLightViewProjection", lightVP);
    const float far = 2 * radius + back;
    // A caster matters only if its shadow can fall inside the view out to the shadow distance:
    // the segment from it along the light (as far as shadows of the maps' tallest things reach)
    // must not lie wholly outside one plane of that view. Most of a crowd behind the player is
    // skipped so.
    const glm::mat4 shadowView =
        glm::perspective(glm::radians(camera.fieldOfView), camera.aspect(), camera.nearClipPlane, d) *
        camera.viewMatrix();
    const Planes viewPlanes = frustumPlanes(shadowView);
    constexpr float kShadowReach = 25;
    const float texel = 2 * radius / size;  // scene units per shadow texel
    // One draw per object tree (the material does not matter for depth), chunked as the batches are.
    std::stable_sort(casters_.begin(), casters_.end(),
                     [](const Caster& a, const Caster& b) { return a.root < b.root; });
    for (size_t i = 0; i < casters_.size();) {
        size_t end = i + 1;
        while (end < casters_.size() && end - i < static_cast<size_t>(kMaxBatchParts) &&
               casters_[end].root == casters_[i].root)
            ++end;
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        int detail = kPrimitiveDetailLevels - 1;
        for (size_t k = i; k < end; ++k) {
            const Caster& c = casters_[k];
            lo = glm::min(lo, c.centre - glm::vec3(c.radius));
            hi = glm::max(hi, c.centre + glm::vec3(c.radius));
            if (c.round) detail = std::min(detail, detailFor(c.radius / texel));
        }
        const size_t first = i, count = end - i;
        i = end;
        const glm::vec3 centre = (lo + hi) * 0.5f;
        const float cr = glm::length(hi - lo) * 0.5f;
        const glm::vec3 lv = glm::vec3(lightView * glm::vec4(centre, 1.0f));
        if (std::abs(lv.x) > radius + cr || std::abs(lv.y) > radius + cr || -lv.z < -cr || -lv.z > far + cr)
            continue;
        const glm::vec3 tip = centre + dir * kShadowReach;
        bool outside = false;
        for (const auto& p : viewPlanes)
            if (glm::dot(glm::vec3(p), centre) + p.w < -cr && glm::dot(glm::vec3(p), tip) + p.w < -cr) {
                outside = true;
                break;
            }
        if (outside) continue;
        partModels_.clear();
        parts_.clear();
        for (size_t k = first; k < first + count; ++k) {
            casters_[k].renderer->drawnFrame = frame_;
            partModels_.push_back(casters_[k].model);
            parts_.push_back(partAt(casters_[k].part, casters_[k].round, detail));
        }
        const GpuMesh* mesh = casters_[first].mesh;
        if (count > 1)
            mesh = &batches_.get(parts_);
        else if (casters_[first].round)
            mesh = &meshes_.get(*parts_[0].mesh, {});
        shadow_.set("uPartModel", partModels_.data(), static_cast<int>(count));
        glBindVertexArray(mesh->vao);
        glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
        stats.triangles += mesh->indexCount / 3;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    const glm::mat4 bias =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    shadowMatrix_ = bias * lightVP;
    lit_.use();
    lit_.set("uShadowNormalOffset", 2.0f * radius / size * 1.5f);
}

void SceneRenderer::setMaterial(const Item& it, bool blending) {
    const Material& m = *it.material;
    lit_.set("uTextured", it.texture ? 1.0f : 0.0f);
    lit_.set("uUvTransform", glm::vec4(m.tiling, m.offset));
    lit_.set("uWorldUv", m.mapping == UvMapping::World ? 1.0f : 0.0f);
    lit_.set("uVertexColors", m.vertexColors ? 1.0f : 0.0f);
    lit_.set("uEmissive", glm::pow(glm::max(m.emissive, glm::vec3(0.0f)), glm::vec3(2.2f)));
    lit_.set("uEmissiveSrgb", m.emissive);
    lit_.set("uUnlit", m.unlit ? 1.0f : 0.0f);
    lit_.set("uSpecular", m.specular);
    const bool additive = m.blend == BlendMode::Additive;
    lit_.set("uAdditive", additive ? 1.0f : 0.0f);
    if (blending) {
        if (additive)
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (m.doubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, it.texture ? it.texture : textures_.white());
    glFrontFace(it.mirrored ? GL_CW : GL_CCW);
}

void SceneRenderer::drawParts(const Item* items, size_t count, int detail, DrawStats& stats) {
    partModels_.clear();
    partNormals_.clear();
    partColors_.clear();
    parts_.clear();
    for (size_t k = 0; k < count; ++k) {
        const Item& it = items[k];
        partModels_.push_back(it.model);
        partNormals_.push_back(glm::transpose(glm::inverse(glm::mat3(it.model))));
        partColors_.push_back(it.color);
        parts_.push_back(partAt(it.part, it.round, detail));
    }
    const GpuMesh* mesh = items[0].mesh;
    if (count > 1)
        mesh = &batches_.get(parts_);
    else if (items[0].round)
        mesh = &meshes_.get(*parts_[0].mesh, {});
    const int n = static_cast<int>(count);
    lit_.set("uPartModel", partModels_.data(), n);
    lit_.set("uPartNormal", partNormals_.data(), n);
    lit_.set("uPartColor", partColors_.data(), n);
    glBindVertexArray(mesh->vao);
    glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.triangles += mesh->indexCount / 3;
}

void SceneRenderer::drawSkyDome(const Camera& camera, const FrameView& view, const RenderSettings& settings,
                                const glm::vec3& sunDirection, const glm::vec3& sunColor, DrawStats& stats) {
    // Between the near and far planes along every ray in view; the depth range then puts it at
    // the far plane, where only what the opaque pass left is drawn.
    const float radius = 0.5f * (camera.nearClipPlane + camera.farClipPlane);
    setDepthRange(1, 1);
    sky_.use();
    sky_.set("uViewProjection", view.viewProjection);
    sky_.set("uCameraPosition", view.cameraPosition);
    sky_.set("uRadius", radius);
    setSkyColours(sky_, settings, sunDirection, sunColor);
    glBindVertexArray(domeVao_);
    glDrawArrays(GL_TRIANGLES, 0, domeVertices_);
    ++stats.drawCalls;
    if (glm::dot(sunColor, sunColor) > 0) {
        // A fan of directions round the sun's centre.
        const glm::vec3 c = -sunDirection;
        const glm::vec3 u =
            glm::normalize(glm::cross(c, std::abs(c.y) > 0.99f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0)));
        const glm::vec3 v = glm::cross(c, u);
        // The ring's chords pass inside it: its corners lie a little further out.
        const float step = glm::two_pi<float>() / kSunCapSegments;
        const float angle = glm::radians(kSunCapDegrees) / std::cos(step * 0.5f);
        std::vector<glm::vec3> cap;
        cap.reserve(3 * kSunCapSegments);
        auto ring = [&](int i) {
            const float a = step * static_cast<float>(i);
            return std::cos(angle) * c + std::sin(angle) * (std::cos(a) * u + std::sin(a) * v);
        };
        for (int i = 0; i < kSunCapSegments; ++i) cap.insert(cap.end(), {c, ring(i), ring(i + 1)});
        glBindBuffer(GL_ARRAY_BUFFER, discVbo_);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(cap.size() * sizeof(glm::vec3)),
                        cap.data());
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        sunDisc_.use();
        sunDisc_.set("uViewProjection", view.viewProjection);
        sunDisc_.set("uCameraPosition", view.cameraPosition);
        sunDisc_.set("uRadius", radius);
        sunDisc_.set("uSunDirection", sunDirection);
        sunDisc_.set("uSunColor", sunColor);
        glBindVertexArray(discVao_);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(cap.size()));
        ++stats.drawCalls;
        glDisable(GL_BLEND);
    }
    setDepthRange(0, 1);
}

void SceneRenderer::draw(Engine& engine, const Camera& camera, const FrameView& view,
                         const RenderSettings& settings, DrawStats& stats) {
    auto clock = std::chrono::steady_clock::now();
    passTime(options_.timePasses, clock);
    warm(engine);
    batches_.setFrame(++frames_);
    if (frames_ % 300 == 0) batches_.collect(frames_, 600);
    collect(engine, view, stats);
    const Light* sun = strongestSun(engine);
    shadowReady_ = false;
    if (sun && settings.shadows && settings.shadowStrength > 0 && options_.shadowMapSize > 0) {
        shadowPass(*sun, camera, settings, stats);
        shadowReady_ = true;
    }
    stats.shadowMs += passTime(options_.timePasses, clock);

    // Point and spot lights: the ones that matter most here, by intensity over distance.
    struct Candidate {
        const Light* light;
        float score;
    };
    std::vector<Candidate> candidates;
    for (Component* c : engine.allOfType(classInfoOf<Light>())) {
        auto* l = static_cast<const Light*>(c);
        if (l->type == LightType::Directional || !l->isActiveAndEnabled() || l->intensity <= 0 ||
            l->range <= 0)
            continue;
        float dist = glm::distance(l->transform().position(), view.cameraPosition);
        candidates.push_back({l, l->intensity / std::max(1.0f, dist - l->range)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (candidates.size() > static_cast<size_t>(kMaxPointLights)) candidates.resize(kMaxPointLights);
    glm::vec4 pos[kMaxPointLights], color[kMaxPointLights], spot[kMaxPointLights];
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Light& l = *candidates[i].light;
        pos[i] = glm::vec4(l.transform().position(), l.range);
        color[i] = glm::vec4(glm::pow(glm::vec3(l.color), glm::vec3(2.2f)) * l.intensity,
                             l.type == LightType::Spot ? 1.0f : 0.0f);
        spot[i] = glm::vec4(glm::normalize(l.transform().forward()),
                            std::cos(glm::radians(std::clamp(l.spotAngle, 1.0f, 179.0f) * 0.5f)));
    }
    stats.lights = static_cast<int>(candidates.size()) + (sun ? 1 : 0);

    const glm::vec3 sunDir = sun ? glm::normalize(sun->transform().forward()) : glm::vec3(0, -1, 0);
    const glm::vec3 sunColor = sun ? glm::vec3(sun->color) * sun->intensity : glm::vec3(0.0f);

    lit_.use();
    lit_.set("uViewProjection", view.viewProjection);
    lit_.set("uCameraPosition", view.cameraPosition);
    lit_.set("uCameraForward", -glm::vec3(glm::inverse(view.view)[2]));
    lit_.set("uSunDirection", sunDir);
    // Light adds up in linear light: the colours of lights and settings are sRGB.
    auto linear = [](glm::vec3 c) { return glm::pow(glm::max(c, glm::vec3(0.0f)), glm::vec3(2.2f)); };
    lit_.set("uSunColor", linear(sunColor));
    lit_.set("uShadowMatrix", shadowMatrix_);
    lit_.set("uShadowStrength", shadowReady_ ? settings.shadowStrength : 0.0f);
    lit_.set("uShadowTexel", glm::vec2(1.0f / static_cast<float>(shadowSize_)));
    lit_.set("uAmbientSky", linear(settings.ambientSky));
    lit_.set("uAmbientGround", linear(settings.ambientGround));
    lit_.set("uLightCount", static_cast<int>(candidates.size()));
    lit_.set("uLightPosition", pos, kMaxPointLights);
    lit_.set("uLightColor", color, kMaxPointLights);
    lit_.set("uLightSpot", spot, kMaxPointLights);
    lit_.set("uFogColor", view.fogColor);
    lit_.set("uFogDensity", view.fogDensity);
    lit_.set("uFogStart", view.fogStart);
    lit_.set("uTexture", 0);
    lit_.set("uShadowMap", 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    for (const Group& g : groups_) {
        setMaterial(opaque_[g.first], false);
        drawParts(&opaque_[g.first], g.count, g.detail, stats);
    }
    glFrontFace(GL_CCW);

    // The sky fills what the opaque pass left at the far plane.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    if (options_.vertexLighting) {
        drawSkyDome(camera, view, settings, sunDir, sunColor, stats);
    } else {
        sky_.use();
        sky_.set("uInverseViewProjection", glm::inverse(view.viewProjection));
        setSkyColours(sky_, settings, sunDir, sunColor);
        glBindVertexArray(skyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
    }
    glDepthFunc(GL_LESS);
    stats.opaqueMs += passTime(options_.timePasses, clock);

    if (!translucent_.empty()) {
        std::stable_sort(translucent_.begin(), translucent_.end(),
                         [](const Item& a, const Item& b) { return a.depth > b.depth; });
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_CULL_FACE);
        lit_.use();
        for (const Item& it : translucent_) {
            setMaterial(it, true);
            drawParts(&it, 1, it.detail, stats);
        }
        glFrontFace(GL_CCW);
        glDisable(GL_BLEND);
    }
    stats.translucentMs += passTime(options_.timePasses, clock);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

}  // namespace rd::gl
