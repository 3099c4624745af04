#pragma once
// The UI on top of the 3D view: every screen-space root canvas in ascending sort order (equal
// orders in creation order), each tree parent first, siblings in order; images (sprite tinted by
// the colour, or a plain rectangle; Filled images show their fill amount horizontally, vertically
// or as a clockwise sweep from the top) and text labels. A scroll view clips what lies inside it
// to its viewport. The same quads serve the runtime's own overlays. Quads are gathered into
// runs by what they are filled with (a plain colour, glyph or corner coverage, a picture); a
// quad joins an earlier run of its kind when nothing drawn since overlaps it, so a HUD is a few
// draws whatever its order, and the picture is the same as drawing each quad in turn. Needs the
// GL context current; main thread only.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/backends/gl/frame_view.h"
#include "engine/backends/gl/gl_program.h"
#include "engine/backends/gl/gl_shaders.h"
#include "engine/backends/gl/glyph_atlas.h"
#include "engine/backends/gl/gpu_cache.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/ui/ui_layout.h"

namespace rd::gl {

class UiRenderer {
public:
    /// `assetsRoot` resolves the font paths labels name. Throws std::runtime_error with the
    /// compiler's log when the program does not build.
    UiRenderer(GlslDialect dialect, TextureCache& textures, GlyphAtlas& atlas,
               std::filesystem::path assetsRoot);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    /// Draws the canvases of the engine over a viewport of width × height pixels.
    void drawCanvases(Engine& engine, int width, int height, DrawStats& stats);
    /// Objects whose trees are left undrawn (they still take pointer events). Dead handles skip
    /// nothing.
    void setHidden(std::vector<Ref<SceneObject>> objects) { hidden_ = std::move(objects); }

    // ---- immediate drawing (overlays): between begin() and end() ----
    void begin(int width, int height);
    /// A rectangle of a colour (pixels, y up).
    void fill(const Rect& r, const glm::vec4& color);
    /// Text in the default fonts at a pixel size, laid out in a rectangle.
    void text(std::string_view utf8, int pixelSize, const Rect& r, TextAnchor alignment,
              const glm::vec4& color, int font = -1);
    void end();

private:
    /// Quads with the same fill and texture, drawn in one call; `bounds` are their rectangles.
    struct Run {
        UiFill fill = UiFill::Solid;
        unsigned texture = 0;
        std::vector<float> vertices;
        std::vector<Rect> bounds;
    };
    /// A vertex array and its buffer; several in turn, so that filling one never waits for
    /// the GL to finish a draw that still reads another.
    struct Stream {
        unsigned vao = 0, vbo = 0;
    };
    void drawNode(const Transform& t, bool layerRoot = false);
    /// `canvasScale`: pixels per canvas unit, for the image's corner radius and edge band.
    void drawImage(const Image& image, const Rect& r, float canvasScale);
    void roundedRect(const Rect& r, float radius, const glm::vec4& color);
    /// The band `width` pixels wide inside r's edges, `color` at the edge fading to clear inside.
    void edgeBand(const Rect& r, float width, const glm::vec4& color);
    void drawText(const Text& label, const UiFrame& frame);
    /// The run that a quad covering `bounds` with this fill joins (started when none may).
    Run& runFor(UiFill fill, unsigned texture, const Rect& bounds);
    void quad(Run& run, const Rect& r, glm::vec2 uvTopLeft, glm::vec2 uvBottomRight, const glm::vec4& color);
    void quad(UiFill fill, unsigned texture, const Rect& r, glm::vec2 uvTopLeft, glm::vec2 uvBottomRight,
              const glm::vec4& color);
    static void vertex(Run& run, glm::vec2 p, glm::vec2 uv, const glm::vec4& c);
    void flush();
    void syncAtlas();
    void pushClip(const Rect& r);
    void popClip();
    int fontIndex(const std::string& font);

    TextureCache& textures_;
    GlyphAtlas& atlas_;
    std::filesystem::path assetsRoot_;
    Program programs_[3];  // by UiFill; coverage runs use the picture program
    std::vector<Stream> streams_;
    size_t nextStream_ = 0;
    unsigned disc_ = 0;  ///< a disc's coverage: its quarters are the corners of rounded rectangles
    std::vector<Run> runs_;
    std::vector<float> upload_;
    std::vector<unsigned> pages_;  // GL textures of the atlas pages
    std::vector<Rect> clips_;
    std::vector<Ref<SceneObject>> hidden_;
    std::unordered_set<const SceneObject*> hiddenNow_;
    std::unordered_map<std::string, int> fonts_;
    int width_ = 1, height_ = 1;
    DrawStats* stats_ = nullptr;
    DrawStats scratch_;
};

}  // namespace rd::gl
