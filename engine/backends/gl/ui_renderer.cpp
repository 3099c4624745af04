/*
 * Draws the UI as coloured triangles in pixels, y up, gathered into runs that share a fill and a
 * texture. Canvases are walked from parent to child, images and labels append vertices to runs,
 * and flush() uploads the runs together and draws them in order. A clip change flushes first,
 * because the scissor applies to whole draw calls. Drawing belongs between begin() and end(): the
 * first sets the GL state and the statistics target, the second flushes and drops that target. The
 * GL context must be current throughout, including in the constructor and destructor.
 */
#include "engine/backends/gl/ui_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <stdexcept>

#include "engine/backends/gl/text_layout.h"
#include "engine/ui/ui_layout.h"

namespace rd::gl {

namespace {

/// Vertex buffers used in turn: more than the UI's uploads in a frame (one, or one per scroll
/// view), so a buffer comes back round only frames after its draws finished.
constexpr size_t kStreams = 8;

/// Below this alpha a quad changes no pixel by a step of the 8-bit framebuffer, over any colour.
constexpr float kInvisibleAlpha = 0.5f / 255.0f;

}  // namespace

UiRenderer::UiRenderer(GlslDialect dialect, TextureCache& textures, GlyphAtlas& atlas,
                       std::filesystem::path assetsRoot)
    : textures_(textures), atlas_(atlas), assetsRoot_(std::move(assetsRoot)) {
    // Coverage textures read as white with the coverage in alpha (see makeCoverageTexture), so
    // the picture program draws them too: each program costs software GL its compiled code.
    for (UiFill fill : {UiFill::Solid, UiFill::Picture}) {
        // Programs are built before any buffer or texture is created, so a throw here leaves none
        // of those behind; the destructor does not run for a half-built object.
        std::string error;
        Program& p = programs_[static_cast<int>(fill)];
        if (!p.build(uiShader(fill), dialect, &error)) throw std::runtime_error(error);
        if (fill != UiFill::Solid) {
            p.use();
            p.set("uTexture", 0);
        }
    }
    streams_.resize(kStreams);
    for (Stream& st : streams_) {
        glGenVertexArrays(1, &st.vao);
        glBindVertexArray(st.vao);
        glGenBuffers(1, &st.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, st.vbo);
        // One vertex is 8 floats: position (2), texture coordinates (2), colour (4). vertex()
        // writes this order and flush() divides by the same 8, so the three must change together.
        const GLsizei stride = 8 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
    }
    glBindVertexArray(0);

    // Coverage of a disc filling the texture, so linear filtering gives the corners a soft edge.
    constexpr int kDisc = 32;
    std::vector<unsigned char> cover(kDisc * kDisc);
    for (int y = 0; y < kDisc; ++y)
        for (int x = 0; x < kDisc; ++x) {
            // Distances are taken from texel centres. The corner texel is about 21.9 from the
            // middle and gets 0; the one at the middle of the left edge is about 15.5 away and
            // gets 0.99, stored as 253.
            const float dx = static_cast<float>(x) + 0.5f - kDisc * 0.5f,
                        dy = static_cast<float>(y) + 0.5f - kDisc * 0.5f;
            const float c = std::clamp(kDisc * 0.5f - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
            cover[static_cast<size_t>(y * kDisc + x)] = static_cast<unsigned char>(std::lround(c * 255));
        }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    disc_ = makeCoverageTexture(kDisc, kDisc, cover.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

UiRenderer::~UiRenderer() {
    glDeleteTextures(1, &disc_);
    for (Stream& st : streams_) {
        glDeleteVertexArrays(1, &st.vao);
        glDeleteBuffers(1, &st.vbo);
    }
    if (!pages_.empty()) glDeleteTextures(static_cast<GLsizei>(pages_.size()), pages_.data());
}

// ---- batching ----

void UiRenderer::begin(int width, int height) {
    // A minimised window can report a size of 0, which would make the projection divide by zero.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    // Direct users of begin() may have set no target; their counts go to a scratch one so that
    // flush() and text() can add without a check.
    if (!stats_) stats_ = &scratch_;
    // Must precede the frame's first layout, as a full atlas is emptied here. The GL textures in
    // pages_ are kept and take the new pages' rows.
    atlas_.beginFrame();
    runs_.clear();
    clips_.clear();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha is accumulated with its own factor. Drawing 0.5 over an opaque 1 gives 0.5 + 1 * 0.5 =
    // 1; the colour factors would give 0.25 + 0.5 = 0.75 and leave the target partly transparent.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const glm::mat4 projection =
        glm::ortho(0.0f, static_cast<float>(width_), 0.0f, static_cast<float>(height_));
    for (Program& p : programs_) {
        // The Coverage slot is never built, since flush() draws such runs with the Picture
        // program.
        if (!p.valid()) continue;
        p.use();
        p.set("uProjection", projection);
    }
}

void UiRenderer::end() {
    // The last runs need the blending and scissor state that the next lines turn off. Depth
    // testing and face culling stay off afterwards, so a later pass must set what it needs.
    flush();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    stats_ = nullptr;
}

// Picks the run a quad joins, trading draw calls against painting order. With a panel, its label
// and a second panel clear of the label, the second panel joins the first one's run; if it touched
// the label's glyphs it would be painted beneath them, so it starts a new run. All vertices added
// for b must stay inside b, because the test sees nothing else.
UiRenderer::Run& UiRenderer::runFor(UiFill fill, unsigned texture, const Rect& b) {
    auto overlaps = [&](const Rect& r) {
        // Strict comparisons let rectangles that merely share an edge count as apart: 0..10 and
        // 10..20 do not overlap.
        return r.x < b.xMax() && b.x < r.xMax() && r.y < b.yMax() && b.y < r.yMax();
    };
    // Back to the latest run of this kind, as long as nothing drawn after it lies under the quad.
    for (size_t i = runs_.size(); i-- > 0;) {
        Run& run = runs_[i];
        if (run.fill == fill && run.texture == texture) {
            run.bounds.push_back(b);
            return run;
        }
        if (std::any_of(run.bounds.begin(), run.bounds.end(), overlaps)) break;
    }
    Run& run = runs_.emplace_back();
    run.fill = fill;
    run.texture = texture;
    run.bounds.push_back(b);
    return run;
}

void UiRenderer::syncAtlas() {
    const auto& pages = atlas_.pages();
    const int size = atlas_.pageSize();
    while (pages_.size() < pages.size()) {
        // Only storage is made here; the dirty rows below fill it.
        pages_.push_back(makeCoverageTexture(size, size, nullptr));
    }
    // Page rows are packed one byte per texel, and the default alignment of 4 would misread a
    // width that is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t i = 0; i < pages.size(); ++i) {
        const AtlasPage& p = pages[i];
        // dirtyBottom is exclusive. In a page 512 wide, rows 10 to 30 mean 20 rows starting at
        // byte 5120.
        if (p.dirtyBottom <= p.dirtyTop) continue;
        glBindTexture(GL_TEXTURE_2D, pages_[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, p.dirtyTop, size, p.dirtyBottom - p.dirtyTop, GL_RED,
                        GL_UNSIGNED_BYTE,
                        p.pixels.data() + static_cast<size_t>(p.dirtyTop) * static_cast<size_t>(size));
    }
    atlas_.clearDirty();
}

void UiRenderer::flush() {
    if (runs_.empty()) return;
    // New glyphs reach their pages before any run reads them.
    syncAtlas();
    // All runs in one upload, into a buffer no draw of the last frames still reads: software GL
    // would otherwise finish everything drawn so far before it let the buffer change.
    upload_.clear();
    for (const Run& run : runs_) upload_.insert(upload_.end(), run.vertices.begin(), run.vertices.end());
    const Stream& st = streams_[nextStream_];
    nextStream_ = (nextStream_ + 1) % streams_.size();
    glBindVertexArray(st.vao);
    glBindBuffer(GL_ARRAY_BUFFER, st.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload_.size() * sizeof(float)), upload_.data(),
                 GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    // Counts vertices, not floats: runs of 6 and 12 vertices draw from 0 and from 6. The order
    // must match the one in which upload_ was filled.
    GLint first = 0;
    int current = -1;
    for (const Run& run : runs_) {
        const auto count = static_cast<GLsizei>(run.vertices.size() / 8);
        const int program = static_cast<int>(run.fill == UiFill::Coverage ? UiFill::Picture : run.fill);
        if (program != current) {
            current = program;
            programs_[current].use();
        }
        if (run.fill != UiFill::Solid) glBindTexture(GL_TEXTURE_2D, run.texture);
        glDrawArrays(GL_TRIANGLES, first, count);
        first += count;
        ++stats_->drawCalls;
        stats_->triangles += count / 3;
    }
    // This also forgets the bounds, so a later quad cannot join a run already drawn under another
    // clip.
    runs_.clear();
}

void UiRenderer::vertex(Run& run, glm::vec2 p, glm::vec2 uv, const glm::vec4& c) {
    run.vertices.insert(run.vertices.end(), {p.x, p.y, uv.x, uv.y, c.r, c.g, c.b, c.a});
}

// The rectangle has y up while uvTL belongs to its top edge, so the bottom corners take uvBR.y.
// Six vertices are written because the draws use no index buffer.
void UiRenderer::quad(Run& run, const Rect& r, glm::vec2 uvTL, glm::vec2 uvBR, const glm::vec4& c) {
    const glm::vec2 bl{r.x, r.y}, br{r.xMax(), r.y}, tl{r.x, r.yMax()}, tr{r.xMax(), r.yMax()};
    const glm::vec2 uvBL{uvTL.x, uvBR.y}, uvTR{uvBR.x, uvTL.y};
    vertex(run, bl, uvBL, c);
    vertex(run, br, uvBR, c);
    vertex(run, tr, uvTR, c);
    vertex(run, bl, uvBL, c);
    vertex(run, tr, uvTR, c);
    vertex(run, tl, uvTL, c);
}

void UiRenderer::quad(UiFill fill, unsigned texture, const Rect& r, glm::vec2 uvTL, glm::vec2 uvBR,
                      const glm::vec4& c) {
    quad(runFor(fill, texture, r), r, uvTL, uvBR, c);
}

void UiRenderer::pushClip(const Rect& r) {
    Rect c = r;
    if (!clips_.empty()) {
        const Rect& o = clips_.back();
        const float x0 = std::max(o.x, c.x), y0 = std::max(o.y, c.y);
        const float x1 = std::min(o.xMax(), c.xMax()), y1 = std::min(o.yMax(), c.yMax());
        // Nested clips intersect: 0..100 with 80..150 leaves 80..100. Clips that do not meet get
        // size 0, as glScissor rejects a negative size.
        c = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    // Quads gathered so far belong to the old clip and must be drawn before the scissor moves.
    flush();
    clips_.push_back(c);
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(std::floor(c.x)), static_cast<GLint>(std::floor(c.y)),
              static_cast<GLsizei>(std::ceil(c.width)), static_cast<GLsizei>(std::ceil(c.height)));
}

// Each call must match a pushClip(), since the stack is popped without a check. The entry below is
// already intersected with its parents, so it can be set again as it is.
void UiRenderer::popClip() {
    flush();
    clips_.pop_back();
    if (clips_.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const Rect& c = clips_.back();
    glScissor(static_cast<GLint>(std::floor(c.x)), static_cast<GLint>(std::floor(c.y)),
              static_cast<GLsizei>(std::ceil(c.width)), static_cast<GLsizei>(std::ceil(c.height)));
}

// ---- immediate drawing ----

void UiRenderer::fill(const Rect& r, const glm::vec4& color) {
    if (color.a < kInvisibleAlpha || r.width <= 0 || r.height <= 0) return;
    quad(UiFill::Solid, 0, r, {0, 0}, {1, 1}, color);
}

void UiRenderer::text(std::string_view utf8, int pixelSize, const Rect& r, TextAnchor alignment,
                      const glm::vec4& color, int font) {
    if (utf8.empty() || color.a <= 0) return;
    TextBlock block = layoutText(atlas_, utf8, pixelSize, r, alignment, font);
    // A run is keyed by its GL texture, so the page's texture has to exist when the quad is added,
    // not just at flush(). Glyphs built later in the frame reach it through the sync there.
    for (const GlyphQuad& q : block.quads) {
        if (q.page < 0 || static_cast<size_t>(q.page) >= atlas_.pages().size()) continue;
        while (pages_.size() < atlas_.pages().size()) syncAtlas();
        quad(UiFill::Coverage, pages_[static_cast<size_t>(q.page)],
             {q.min.x, q.min.y, q.max.x - q.min.x, q.max.y - q.min.y}, q.uvMin, q.uvMax, color);
    }
    stats_->glyphs += static_cast<int>(block.quads.size());
}

// ---- canvases ----

int UiRenderer::fontIndex(const std::string& font) {
    if (font.empty()) return -1;
    auto it = fonts_.find(font);
    if (it != fonts_.end()) return it->second;
    int index = -1;
    const std::filesystem::path p = assetsRoot_ / font;
    std::error_code ec;
    // Names that are no file here ("Arial") fall back to the default fonts.
    if (font.find("..") == std::string::npos && std::filesystem::is_regular_file(p, ec))
        index = atlas_.fontFor(p);
    fonts_.emplace(font, index);
    return index;
}

void UiRenderer::roundedRect(const Rect& r, float radius, const glm::vec4& color) {
    // Nine cells: the corners take the disc's quarters, the edges its middle row and column (the
    // disc's soft edge), the centre its opaque middle.
    const float rad = std::min({radius, r.width * 0.5f, r.height * 0.5f});
    // A radius over half the shorter side is cut down first. For 100 by 40 with radius 30 it
    // becomes 20, so ys is 0, 20, 20, 40 and the middle row is skipped as empty.
    const float xs[4] = {r.x, r.x + rad, r.xMax() - rad, r.xMax()};
    const float ys[4] = {r.y, r.y + rad, r.yMax() - rad, r.yMax()};
    const float uv[4] = {0.0f, 0.5f, 0.5f, 1.0f};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // The v coordinate runs upwards here, unlike in sprites; the disc is symmetric, so its
            // quarters still fit.
            const Rect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            if (cell.width <= 0 || cell.height <= 0) continue;
            // The middle reads the disc's opaque centre: the plain colour, without the texture.
            if (i == 1 && j == 1)
                quad(UiFill::Solid, 0, cell, {0, 0}, {1, 1}, color);
            else
                quad(UiFill::Coverage, disc_, cell, {uv[i], uv[j + 1]}, {uv[i + 1], uv[j]}, color);
        }
}

void UiRenderer::edgeBand(const Rect& r, float width, const glm::vec4& color) {
    // Four trapezoids from the outer rectangle to the inner one; the inner corners are clear.
    const float w = std::min({width, r.width * 0.5f, r.height * 0.5f});
    const glm::vec2 outer[4] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
    const glm::vec2 inner[4] = {
        {r.x + w, r.y + w}, {r.xMax() - w, r.y + w}, {r.xMax() - w, r.yMax() - w}, {r.x + w, r.yMax() - w}};
    // The inner colour keeps its red, green and blue, so the band fades in alpha alone and does
    // not darken on its way in.
    const glm::vec4 clear{color.r, color.g, color.b, 0.0f};
    // The run records the whole rectangle, hollow middle included, which may split batches but
    // keeps the painting order right.
    Run& run = runFor(UiFill::Solid, 0, r);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        vertex(run, outer[i], {0, 0}, color);
        vertex(run, outer[j], {0, 0}, color);
        vertex(run, inner[j], {0, 0}, clear);
        vertex(run, outer[i], {0, 0}, color);
        vertex(run, inner[j], {0, 0}, clear);
        vertex(run, inner[i], {0, 0}, clear);
    }
}

// Tries the shapes in a fixed order: an edge band wins over rounded corners, and both need an
// image with no sprite and the Simple type. The rest is a rectangle, whole or partly filled.
void UiRenderer::drawImage(const Image& image, const Rect& r, float canvasScale) {
    const glm::vec4 c = image.color;
    if (c.a < kInvisibleAlpha || r.width <= 0 || r.height <= 0) return;
    const bool plain = !image.sprite && image.type == ImageType::Simple;
    if (plain && image.edgeBand > 0) {
        edgeBand(r, image.edgeBand * canvasScale, c);
        return;
    }
    const float cornerPixels = image.cornerRadius * canvasScale;
    if (cornerPixels > 0.5f && plain) {
        roundedRect(r, cornerPixels, c);
        return;
    }
    // Stays Solid when the texture cache returns 0, so a sprite without a texture shows as a plain
    // rectangle in the image's colour.
    UiFill fill = UiFill::Solid;
    unsigned tex = 0;
    glm::vec2 uvTL{0, 0}, uvBR{1, 1};
    if (image.sprite) {
        const Texture& t = *image.sprite.texture;
        if (unsigned id = textures_.get(image.sprite.texture, false)) {
            tex = id;
            fill = UiFill::Picture;
            // Sprite rectangles count rows from the picture's bottom; the texture's rows run from its top.
            const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
            const Rect& s = image.sprite.rect;
            // In a picture 100 rows high, a sprite at y 20 with height 30 has its top at v 0.5 and
            // its bottom at 0.8.
            uvTL = {s.x / w, 1.0f - (s.y + s.height) / h};
            uvBR = {(s.x + s.width) / w, 1.0f - s.y / h};
        }
    }
    if (image.type != ImageType::Filled) {
        quad(fill, tex, r, uvTL, uvBR, c);
        return;
    }
    const float amount = image.fillAmount();
    if (amount <= 0) return;
    auto uvAt = [&](glm::vec2 f) {  // f: fractions of the rectangle, y up
        return glm::vec2(uvTL.x + (uvBR.x - uvTL.x) * f.x, uvBR.y + (uvTL.y - uvBR.y) * f.y);
    };
    switch (image.fillMethod) {
        case FillMethod::Horizontal:
            // The picture is cropped rather than squeezed: at 0.25 both the width and the u range
            // shrink to their left quarter.
            quad(fill, tex, {r.x, r.y, r.width * amount, r.height}, uvTL, {uvAt({amount, 0}).x, uvBR.y}, c);
            return;
        case FillMethod::Vertical:
            // Fills from the bottom up, so the bottom v stays and the top one moves: at 0.25 over
            // the full texture it is 0.75.
            quad(fill, tex, {r.x, r.y, r.width, r.height * amount}, {uvTL.x, uvAt({0, amount}).y}, uvBR, c);
            return;
        case FillMethod::Radial360: {
            // A clockwise sweep from 12 o'clock: triangles from the centre to the rectangle's edge,
            // split at the corners so each one follows a straight edge.
            auto edge = [](float turn) {  // point on the [-1, 1] square at a clockwise turn from the top
                const float a = turn * 6.2831853f;
                glm::vec2 d{std::sin(a), std::cos(a)};
                // Dividing by the larger component pushes the circle's point out to the square: a
                // turn of 0.125 gives (0.707, 0.707) and becomes the corner (1, 1). The larger one
                // is at least about 0.7, so it cannot be zero.
                const float m = std::max(std::abs(d.x), std::abs(d.y));
                return d / m;
            };
            // An amount of 0.3 gives the turns 0, 0.125, 0.3 and two triangles; a full sweep gives
            // five.
            std::vector<float> turns{0.0f};
            for (float corner : {0.125f, 0.375f, 0.625f, 0.875f})
                if (corner < amount) turns.push_back(corner);
            turns.push_back(amount);
            const glm::vec2 centre = r.center();
            const glm::vec2 half{r.width * 0.5f, r.height * 0.5f};
            Run& run = runFor(fill, tex, r);
            for (size_t i = 0; i + 1 < turns.size(); ++i) {
                const glm::vec2 a = edge(turns[i]), b = edge(turns[i + 1]);
                vertex(run, centre, uvAt({0.5f, 0.5f}), c);
                vertex(run, centre + a * half, uvAt(a * 0.5f + 0.5f), c);
                vertex(run, centre + b * half, uvAt(b * 0.5f + 0.5f), c);
            }
            return;
        }
    }
}

void UiRenderer::drawText(const Text& label, const UiFrame& frame) {
    if (label.text.empty() || label.color.a <= 0 || label.fontSize <= 0) return;
    const int px =
        static_cast<int>(std::lround(static_cast<float>(label.fontSize) * std::abs(frame.scale.y)));
    // layoutText() raises sizes below 4 to 4, so text scaled down to nothing has to be dropped
    // here or it would show up again.
    if (px < 1) return;
    text(label.text, px, frame.toScreen(), label.alignment, label.color, fontIndex(label.font));
}

// Draws an object's own images and labels, then its children, so children cover their parent and
// later siblings cover earlier ones. An inactive or hidden object takes its whole subtree with it.
// layerRoot exempts the canvas a walk starts from, which would otherwise be tested as part of
// another layer.
void UiRenderer::drawNode(const Transform& t, bool layerRoot) {
    const SceneObject& o = t.object();
    if (!o.activeInHierarchy() || hiddenNow_.count(&o)) return;
    if (!layerRoot && Canvas::belongsToOtherLayer(o)) return;
    bool framed = false;
    UiFrame frame;
    for (const auto& c : o.components()) {
        if (!c || !c->enabled()) continue;
        if (auto* image = dynamic_cast<const Image*>(c.get())) {
            if (!framed) frame = uiFrameOf(o), framed = true;
            drawImage(*image, frame.toScreen(), std::abs(frame.scale.y));
        } else if (auto* label = dynamic_cast<const Text*>(c.get())) {
            if (!framed) frame = uiFrameOf(o), framed = true;
            drawText(*label, frame);
        }
    }
    bool clipped = false;
    // The clip starts after the object's own images, so it limits the children alone. Without a
    // viewport the object's own rectangle is used, and without either the children are not
    // clipped.
    if (const ScrollRect* scroll = o.getComponent<ScrollRect>(); scroll && scroll->enabled()) {
        const RectTransform* vp = scroll->viewport.get();
        if (!vp) vp = o.getComponent<RectTransform>();
        if (vp) {
            pushClip(vp->screenRect());
            clipped = true;
        }
    }
    for (const Transform* child : t.children()) drawNode(*child);
    if (clipped) popClip();
}

void UiRenderer::drawCanvases(Engine& engine, int width, int height, DrawStats& stats) {
    // Rebuilt every frame from the handles: those whose object is gone give null and drop out, so
    // the set holds pointers to live objects for this walk.
    hiddenNow_.clear();
    for (const auto& h : hidden_)
        if (SceneObject* o = h.get()) hiddenNow_.insert(o);
    // Has to be set before begin(), which would otherwise choose the scratch target, and is
    // cleared again by end().
    stats_ = &stats;
    begin(width, height);
    for (const Canvas* canvas : Canvas::screenLayers(engine)) drawNode(canvas->transform(), true);
    end();
}

}  // namespace rd::gl
