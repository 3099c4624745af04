#pragma once
// Glyphs for text: FreeType faces in a fallback chain (the CJK face first, so Chinese labels and
// Latin digits come from one font) and their rasterised glyphs packed into atlas pages, built
// lazily the first time a glyph is asked for at a pixel size. CPU only: the renderer uploads
// the pages that changed. Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace rd::gl {

/// A rasterised glyph: where it sits in the atlas and how it is placed on the baseline.
struct Glyph {
    int page = -1;     ///< -1: nothing to draw (a space, or a glyph that did not fit)
    int x = 0, y = 0;  ///< top-left texel in the page (rows run top to bottom)
    int width = 0, height = 0;
    float bearingX = 0;  ///< pixels from the pen to the bitmap's left edge
    float bearingY = 0;  ///< pixels from the baseline up to the bitmap's top edge
    float advance = 0;   ///< pixels the pen moves
};

/// One page: a square single-channel coverage bitmap and the rows changed since the last upload.
struct AtlasPage {
    std::vector<std::uint8_t> pixels;
    int dirtyTop = 0;
    int dirtyBottom = 0;  ///< exclusive; equal to dirtyTop when nothing changed
    int shelfY = 0, shelfHeight = 0, cursorX = 0;
};

/// Vertical metrics of a face at a pixel size, in pixels.
struct LineMetrics {
    float ascender = 0;   ///< above the baseline
    float descender = 0;  ///< below the baseline, positive
    float lineHeight = 0;
};

class GlyphAtlas {
public:
    /// Pages are pageSize × pageSize texels; past maxPages the atlas starts over at the next
    /// beginFrame (glyphs asked for meanwhile come back blank). A page is held twice (here and
    /// on the GPU), so pages are small and added as labels need them: a map's HUD fills a
    /// fraction of one.
    explicit GlyphAtlas(int pageSize = 512, int maxPages = 32);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    /// Appends a font file (face 0 of a collection) to the fallback chain. False with the
    /// reason in `error` when FreeType cannot open it.
    bool addFallback(const std::filesystem::path& file, std::string* error = nullptr);
    /// A font file used before the fallback chain (a label's own font); its index, or -1 when
    /// it cannot be opened. Opened once per path.
    int fontFor(const std::filesystem::path& file);
    int fallbackCount() const { return fallbacks_; }

    /// The glyph of a code point at a pixel size, from `font` (-1: the chain alone) or else the
    /// first fallback that has it; a missing glyph comes from the first fallback's "notdef".
    /// The pointer stays valid until the atlas starts over (see beginFrame).
    const Glyph& glyph(char32_t codePoint, int pixelSize, int font = -1);
    /// Metrics of the first font that would be used (the label's own, else the first fallback).
    LineMetrics metrics(int pixelSize, int font = -1);

    /// Starts over when a page ran out during the last frame; returns true when it did.
    bool beginFrame();
    const std::vector<AtlasPage>& pages() const { return pages_; }
    /// Marks every page as uploaded.
    void clearDirty();
    int pageSize() const { return pageSize_; }
    /// Times the atlas started over, and glyphs rasterised so far.
    int resets() const { return resets_; }
    int glyphCount() const { return static_cast<int>(glyphs_.size()); }

private:
    struct Face;
    Face* faceAt(int index);
    bool place(int width, int height, int& page, int& x, int& y);
    Glyph rasterise(Face& face, unsigned glyphIndex, int pixelSize);

    void* library_ = nullptr;  // FT_Library
    std::vector<std::unique_ptr<Face>> faces_;
    int fallbacks_ = 0;
    std::unordered_map<std::string, int> byPath_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::vector<AtlasPage> pages_;
    int pageSize_;
    int maxPages_;
    bool full_ = false;
    int resets_ = 0;
    Glyph blank_;
};

/// The fonts the game's labels use when they name none: the CJK face (WenQuanYi Micro Hei),
/// then DejaVu Sans; only those that exist on this system.
std::vector<std::filesystem::path> defaultFontFiles();

}  // namespace rd::gl
