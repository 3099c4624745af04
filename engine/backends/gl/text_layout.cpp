/*
 * Turns UTF-8 bytes into code points, code points into lines of atlas glyphs, and lines into quads
 * placed by the anchor. The glyphs' advances decide both where a line breaks and where the next
 * quad sits. Asking the atlas for a glyph can build it, so laying text out may add to the atlas
 * and its pages. No state is kept here between calls.
 */
#include "engine/backends/gl/text_layout.h"

#include <algorithm>
#include <cmath>

namespace rd::gl {

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    // Indexed by the number of continuation bytes: the smallest code point that needs that length.
    // C0 AF decodes to 0x2F, below the 0x80 of a two-byte form, and is refused.
    static constexpr char32_t minOf[] = {0, 0x80, 0x800, 0x10000};
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80             ? 0
                          : (c & 0xE0) == 0xC0 ? 1
                          : (c & 0xF0) == 0xE0 ? 2
                          : (c & 0xF8) == 0xF0 ? 3
                                               : -1;
        // The last continuation byte must lie inside the input. E5 BC asks for two more bytes but
        // has one, so it fails here.
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
        char32_t cp = 0;
        if (ok) {
            cp = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
            for (int k = 1; k <= extra && ok; ++k) {
                const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
                ok = (cc & 0xC0) == 0x80;
                cp = (cp << 6) | (cc & 0x3Fu);
            }
            // Overlong forms, surrogates and values past U+10FFFF are refused like stray bytes.
            ok = ok && cp >= minOf[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        // A failure consumes one byte, not the length the lead byte promised, so a valid character
        // right after a broken lead is still decoded.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

namespace {

/// Ideographs, kana, hangul and full-width forms break anywhere; other scripts at spaces.
bool breaksAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

struct Item {
    char32_t cp;
    const Glyph* glyph;
};

}  // namespace

TextBlock layoutText(GlyphAtlas& atlas, std::string_view utf8, int pixelSize, const Rect& rect,
                     TextAnchor alignment, int font) {
    TextBlock block;
    pixelSize = std::clamp(pixelSize, 4, 256);
    const LineMetrics m = atlas.metrics(pixelSize, font);
    const std::u32string text = decodeUtf8(utf8);

    // Break into lines of items; each line is [begin, end) into `items`.
    std::vector<Item> items;
    items.reserve(text.size());
    for (char32_t c : text) {
        if (c == '\r') continue;
        // The pointers are held while later glyphs are built, so references from glyph() must stay
        // valid as the atlas grows. A newline has no glyph, and the loops below must not read one
        // for it.
        items.push_back({c, c == '\n' ? nullptr : &atlas.glyph(c, pixelSize, font)});
    }
    std::vector<std::pair<size_t, size_t>> lines;
    const float maxWidth = std::max(rect.width, 1.0f);
    const size_t n = items.size();
    size_t start = 0;
    for (;;) {
        float x = 0;
        // Before a wide character the break is its own index, after it the next one, and at a
        // space the space itself. With a limit of 61 and advances of 20, the fourth ideograph
        // would reach 80, so the line ends at index 3.
        size_t lastBreak = std::string::npos;  // the line may end before this index
        size_t end = n, next = n;
        bool broke = false, newline = false;
        for (size_t i = start; i < n; ++i) {
            const char32_t c = items[i].cp;
            if (c == '\n') {
                end = i;
                next = i + 1;
                broke = newline = true;
                break;
            }
            if (i > start && breaksAnywhere(c)) lastBreak = i;
            const float adv = items[i].glyph->advance;
            // The first item of a line is accepted even when it is wider than the rectangle,
            // otherwise start would not move and the loop would not end. Spaces may hang over the
            // edge, and half a pixel absorbs rounding in measured widths.
            if (i > start && c != ' ' && x + adv > maxWidth + 0.5f) {
                end = next = lastBreak != std::string::npos ? lastBreak : i;
                while (next < n && items[next].cp == ' ') ++next;  // a break at spaces swallows them
                broke = true;
                break;
            }
            x += adv;
            if (c == ' ')
                lastBreak = i;
            else if (breaksAnywhere(c))
                lastBreak = i + 1;
        }
        lines.emplace_back(start, end);
        // A final newline still opens one more, empty line, and empty text gives one line, so
        // lines.size() - 1 below cannot wrap around.
        if (!broke || (!newline && next >= n)) break;
        start = next;
    }

    auto lineWidth = [&](size_t b, size_t e) {
        float w = 0;
        while (e > b && items[e - 1].cp == ' ') --e;  // trailing spaces do not count for alignment
        for (size_t i = b; i < e; ++i) w += items[i].glyph->advance;
        return w;
    };

    const int ha = static_cast<int>(alignment) % 3;  // 0 left, 1 centre, 2 right
    const int va = static_cast<int>(alignment) / 3;  // 0 upper, 1 middle, 2 lower
    const float lineHeight = std::round(m.lineHeight);
    // The descender counts as a positive distance below the baseline. For a middle anchor, a block
    // of 40 in a rectangle at y 100 with height 200 gets its top at 220, leaving 80 on both sides.
    const float blockHeight = lineHeight * static_cast<float>(lines.size() - 1) + m.ascender + m.descender;
    float top = rect.yMax();
    if (va == 1)
        top = rect.y + (rect.height + blockHeight) * 0.5f;
    else if (va == 2)
        top = rect.y + blockHeight;
    float baseline = std::round(top - m.ascender);

    const float pageSize = static_cast<float>(atlas.pageSize());
    float minX = rect.xMax(), maxX = rect.x;
    for (auto [b, e] : lines) {
        const float w = lineWidth(b, e);
        float x = rect.x;
        if (ha == 1)
            x = rect.x + (rect.width - w) * 0.5f;
        else if (ha == 2)
            x = rect.xMax() - w;
        // Line starts and baselines are rounded to whole pixels, while the advances inside a line
        // are added up unrounded.
        x = std::round(x);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x + w);
        for (size_t i = b; i < e; ++i) {
            const Glyph& g = *items[i].glyph;
            // A glyph without a page, such as a space, adds no quad but still moves x.
            if (g.page >= 0) {
                GlyphQuad q;
                q.page = g.page;
                q.min = {x + g.bearingX, baseline + g.bearingY - static_cast<float>(g.height)};
                q.max = {q.min.x + static_cast<float>(g.width), baseline + g.bearingY};
                q.uvMin = {static_cast<float>(g.x) / pageSize, static_cast<float>(g.y) / pageSize};
                q.uvMax = {static_cast<float>(g.x + g.width) / pageSize,
                           static_cast<float>(g.y + g.height) / pageSize};
                block.quads.push_back(q);
            }
            x += g.advance;
        }
        baseline -= lineHeight;
    }
    block.lines = static_cast<int>(lines.size());
    const float bottom =
        std::round(top - m.ascender) - lineHeight * static_cast<float>(lines.size() - 1) - m.descender;
    if (maxX < minX) maxX = minX;
    block.bounds = {minX, bottom, maxX - minX, top - bottom};
    return block;
}

}  // namespace rd::gl
