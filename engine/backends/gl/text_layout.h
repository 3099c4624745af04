#pragma once
// Lays a label's UTF-8 text out in its rectangle: lines broken at '\n', wrapped at spaces or
// between CJK characters when a line would overflow the width, aligned by the label's anchor;
// lines past the rectangle's height still show (overflow). Pixels, y up. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/backends/gl/glyph_atlas.h"
#include "engine/input.h"
#include "engine/ui.h"

namespace rd::gl {

/// One glyph to draw: its screen rectangle (pixels, y up) and its texels in an atlas page
/// (uvMin at the bitmap's top-left, as the page's rows run top to bottom).
struct GlyphQuad {
    int page = 0;
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 uvMin{0.0f}, uvMax{0.0f};
};

struct TextBlock {
    std::vector<GlyphQuad> quads;
    int lines = 0;
    /// The bounds of the laid-out lines (pixels, y up); empty text: a zero-size rect at the anchor.
    Rect bounds;
};

/// UTF-8 to code points; an invalid byte becomes U+FFFD and decoding goes on after it.
std::u32string decodeUtf8(std::string_view text);

/// Lays text out at a pixel size inside a screen rectangle. `font` as GlyphAtlas::glyph.
TextBlock layoutText(GlyphAtlas& atlas, std::string_view utf8, int pixelSize, const Rect& rect,
                     TextAnchor alignment, int font = -1);

}  // namespace rd::gl
