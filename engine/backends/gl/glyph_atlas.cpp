/*
 * Turns code points into glyph bitmaps packed into one-channel pages, with FreeType doing the
 * drawing. glyph() picks a face, looks in the cache and on a miss rasterises into the last page,
 * whose changed rows are recorded until clearDirty(). Once no page has room, full_ holds back new
 * glyphs until beginFrame() empties cache and pages, so positions handed out earlier end there.
 * faces_ keeps the fallbacks first and the labels' own fonts behind them; adding a fallback shifts
 * the latter, so fontFor() has to be asked again afterwards.
 */
#include "engine/backends/gl/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rd::gl {

// A face reads its file as FreeType asks for parts of it (the tables it keeps, each glyph's
// outline) instead of mapping all of it: the CJK font is megabytes, of which a map's labels
// need a few hundred kilobytes, and a mapping's touched pages (read ahead around each glyph)
// stayed resident.
struct GlyphAtlas::Face {
    FT_Face face = nullptr;
    // FreeType keeps a pointer to this record while the face is open, so a Face must not change
    // its address; faces_ therefore holds pointers.
    FT_StreamRec stream{};
    int sizeSet = 0;
    ~Face() {
        // The file is closed exactly once: through the face when there is one, else here if it is
        // still open. closeFile() clears the pointer, so a failed open does not lead to a second
        // fclose.
        if (face)
            FT_Done_Face(face);  // closes the stream
        else if (stream.descriptor.pointer)
            std::fclose(static_cast<std::FILE*>(stream.descriptor.pointer));
    }
    /// Opens face 0 of a font file; FreeType's error code (0: opened).
    FT_Error open(FT_Library library, const std::filesystem::path& file) {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) return FT_Err_Cannot_Open_Resource;
        long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        // Catches an empty file as well as a failed seek or tell, which leaves -1, before the size
        // is cast to unsigned.
        if (size <= 0) {
            std::fclose(f);
            return FT_Err_Cannot_Open_Stream;
        }
        stream.size = static_cast<unsigned long>(size);
        stream.pos = 0;
        stream.descriptor.pointer = f;
        stream.read = &readPart;
        stream.close = &closeFile;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &stream;
        FT_Error rc = FT_Open_Face(library, &args, 0, &face);
        if (rc != 0) face = nullptr;  // FreeType closed the stream
        return rc;
    }
    // FreeType's stream calls: a read of `count` bytes at `offset`, or a seek when `count` is 0
    // (then 0 means success).
    static unsigned long readPart(FT_Stream s, unsigned long offset, unsigned char* buffer,
                                  unsigned long count) {
        auto* f = static_cast<std::FILE*>(s->descriptor.pointer);
        const bool placed = offset <= s->size && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
        if (count == 0) return placed ? 0 : 1;
        // A short or failed read returns fewer bytes than asked for, which FreeType takes as an
        // error.
        return placed ? static_cast<unsigned long>(std::fread(buffer, 1, count, f)) : 0;
    }
    static void closeFile(FT_Stream s) {
        if (s->descriptor.pointer) std::fclose(static_cast<std::FILE*>(s->descriptor.pointer));
        s->descriptor.pointer = nullptr;
    }
    void setSize(int px) {
        // Glyphs of mixed sizes share a face, so the size is set again only when it changes.
        // Callers clamp px to at least 4, so the initial 0 never matches.
        if (sizeSet == px) return;
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
        sizeSet = px;
    }
};

namespace {

// Free pixels to the right of and below each glyph, so that filtered sampling does not pick up its
// neighbour.
constexpr int kPadding = 1;

std::uint64_t keyOf(int font, int px, unsigned glyphIndex) {
    // Font in bits 48 to 63, size in 32 to 47, glyph index below: font 1, size 16, glyph 5 gives
    // 0x0001001000000005. Code points that map to the same glyph of a face share one entry.
    return (static_cast<std::uint64_t>(static_cast<unsigned>(font) & 0xffff) << 48) |
           (static_cast<std::uint64_t>(px & 0xffff) << 32) | glyphIndex;
}

}  // namespace

std::vector<std::filesystem::path> defaultFontFiles() {
    std::vector<std::filesystem::path> out;
    for (const char* f : {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        // The error_code form reports trouble as "not there" instead of throwing, so the list may
        // come back empty.
        std::error_code ec;
        if (std::filesystem::exists(f, ec)) out.emplace_back(f);
    }
    return out;
}

GlyphAtlas::GlyphAtlas(int pageSize, int maxPages)
    : pageSize_(std::max(64, pageSize)), maxPages_(std::max(1, maxPages)) {
    FT_Library lib = nullptr;
    // library_ stays null when FreeType fails to start, and the methods that open fonts check for
    // that.
    if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

GlyphAtlas::~GlyphAtlas() {
    // Faces have to be closed while their library still exists.
    faces_.clear();
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool GlyphAtlas::addFallback(const std::filesystem::path& file, std::string* error) {
    if (!library_) {
        if (error) *error = "FreeType did not start";
        return false;
    }
    auto f = std::make_unique<Face>();
    FT_Error rc = f->open(static_cast<FT_Library>(library_), file);
    if (rc != 0) {
        if (error) *error = file.string() + ": FreeType error " + std::to_string(rc);
        return false;
    }
    // Fallbacks sit in front of the labels' own fonts, so indices of own fonts move up by one.
    faces_.insert(faces_.begin() + fallbacks_, std::move(f));
    ++fallbacks_;
    // The new face now sits at fallbacks_ - 1, so own fonts from there on move up: with two
    // fallbacks and an own font at 2, the third fallback takes 2 and the font becomes 3. Entries
    // of -1 (failed to open) stay as they are.
    for (auto& [path, index] : byPath_)
        if (index >= fallbacks_ - 1) ++index;
    // Cached keys contain the old face indices, and a cached "notdef" may now have a real glyph.
    glyphs_.clear();
    return true;
}

int GlyphAtlas::fontFor(const std::filesystem::path& file) {
    auto it = byPath_.find(file.string());
    if (it != byPath_.end()) return it->second;
    int index = -1;
    if (library_) {
        auto f = std::make_unique<Face>();
        if (f->open(static_cast<FT_Library>(library_), file) == 0) {
            faces_.push_back(std::move(f));
            index = static_cast<int>(faces_.size()) - 1;
        }
    }
    // A failure is remembered as -1 too, so a bad file is not opened again for each label; glyph()
    // then goes straight to the fallbacks.
    byPath_[file.string()] = index;
    return index;
}

GlyphAtlas::Face* GlyphAtlas::faceAt(int index) {
    return index >= 0 && index < static_cast<int>(faces_.size()) ? faces_[static_cast<size_t>(index)].get()
                                                                 : nullptr;
}

// Fills the last page in shelves from left to right. On a 64 pixel page, glyphs of 20 by 10 take
// 21 by 11 with padding: three go at x 0, 21 and 42, and the fourth starts a shelf at y 11.
// Earlier pages are not tried again.
bool GlyphAtlas::place(int w, int h, int& page, int& x, int& y) {
    if (w + kPadding > pageSize_ || h + kPadding > pageSize_) return false;
    auto fits = [&](AtlasPage& p) {
        if (p.cursorX + w + kPadding > pageSize_) {
            p.shelfY += p.shelfHeight;
            p.shelfHeight = 0;
            p.cursorX = 0;
        }
        if (p.shelfY + h + kPadding > pageSize_) return false;
        x = p.cursorX;
        y = p.shelfY;
        p.cursorX += w + kPadding;
        p.shelfHeight = std::max(p.shelfHeight, h + kPadding);
        return true;
    };
    if (!pages_.empty() && fits(pages_.back())) {
        page = static_cast<int>(pages_.size()) - 1;
        return true;
    }
    if (static_cast<int>(pages_.size()) >= maxPages_) return false;
    AtlasPage p;
    p.pixels.assign(static_cast<size_t>(pageSize_) * static_cast<size_t>(pageSize_), 0);
    p.dirtyTop = 0;
    p.dirtyBottom = pageSize_;  // a new page is uploaded whole
    pages_.push_back(std::move(p));
    page = static_cast<int>(pages_.size()) - 1;
    // Cannot fail on an empty page, since the size was checked at the top.
    return fits(pages_.back());
}

Glyph GlyphAtlas::rasterise(Face& f, unsigned glyphIndex, int px) {
    Glyph g;
    f.setSize(px);
    if (FT_Load_Glyph(f.face, glyphIndex, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return g;
    FT_GlyphSlot slot = f.face->glyph;
    // FreeType gives 26.6 fixed point, so 640 means 10 pixels.
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.bearingX = static_cast<float>(slot->bitmap_left);
    g.bearingY = static_cast<float>(slot->bitmap_top);
    const FT_Bitmap& bm = slot->bitmap;
    int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    // A space ends here: it has an advance but no bitmap, and takes no room in the atlas.
    if (w == 0 || h == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    int page = -1, x = 0, y = 0;
    if (!place(w, h, page, x, y)) {
        full_ = true;
        return g;
    }
    AtlasPage& p = pages_[static_cast<size_t>(page)];
    for (int row = 0; row < h; ++row) {
        // Rows are copied one by one because pitch, the step between source rows, can differ from
        // the width.
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        std::memcpy(
            &p.pixels[static_cast<size_t>(y + row) * static_cast<size_t>(pageSize_) + static_cast<size_t>(x)],
            src, static_cast<size_t>(w));
    }
    // Equal bounds mean nothing is dirty; taking the minimum with them would stretch the range up
    // to row 0.
    if (p.dirtyTop == p.dirtyBottom) {
        p.dirtyTop = y;
        p.dirtyBottom = y + h;
    } else {
        p.dirtyTop = std::min(p.dirtyTop, y);
        p.dirtyBottom = std::max(p.dirtyBottom, y + h);
    }
    g.page = page;
    g.x = x;
    g.y = y;
    g.width = w;
    g.height = h;
    return g;
}

const Glyph& GlyphAtlas::glyph(char32_t cp, int pixelSize, int font) {
    pixelSize = std::clamp(pixelSize, 4, 256);
    // The label's own font first, then the chain; the first face that maps the code point wins.
    int chosen = -1;
    unsigned index = 0;
    auto tryFace = [&](int i) {
        Face* f = faceAt(i);
        if (!f || chosen >= 0) return;
        unsigned gi = FT_Get_Char_Index(f->face, static_cast<FT_ULong>(cp));
        if (gi != 0) {
            chosen = i;
            index = gi;
        }
    };
    if (font >= fallbacks_) tryFace(font);
    for (int i = 0; i < fallbacks_; ++i) tryFace(i);
    if (chosen < 0) {
        // Glyph 0 is the font's own sign for a missing character.
        chosen = font >= fallbacks_ && faceAt(font) ? font : 0;  // "notdef" of the first face
        index = 0;
    }
    Face* f = faceAt(chosen);
    if (!f) return blank_;
    std::uint64_t key = keyOf(chosen, pixelSize, index);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    // Glyphs already cached are still served, so only new ones go blank.
    if (full_) return blank_;  // the atlas starts over next frame; nothing new until then
    return glyphs_.emplace(key, rasterise(*f, index, pixelSize)).first->second;
}

LineMetrics GlyphAtlas::metrics(int pixelSize, int font) {
    pixelSize = std::clamp(pixelSize, 4, 256);
    Face* f = font >= fallbacks_ ? faceAt(font) : nullptr;
    if (!f) f = faceAt(0);
    LineMetrics m;
    if (!f) {
        m.ascender = 0.8f * static_cast<float>(pixelSize);
        m.descender = 0.2f * static_cast<float>(pixelSize);
        m.lineHeight = 1.2f * static_cast<float>(pixelSize);
        return m;
    }
    f->setSize(pixelSize);
    const FT_Size_Metrics& sm = f->face->size->metrics;
    m.ascender = static_cast<float>(sm.ascender) / 64.0f;
    // FreeType counts down from the baseline as negative; here the descender is a positive
    // distance.
    m.descender = -static_cast<float>(sm.descender) / 64.0f;
    m.lineHeight = static_cast<float>(sm.height) / 64.0f;
    if (m.lineHeight <= 0) m.lineHeight = m.ascender + m.descender;
    return m;
}

// Belongs before a frame's first glyph() call, since a reset halfway would invalidate positions
// already used in it.
bool GlyphAtlas::beginFrame() {
    if (!full_) return false;
    full_ = false;
    glyphs_.clear();
    pages_.clear();  // new pages come back whole-dirty, so the renderer re-uploads them
    ++resets_;
    return true;
}

// To be called once the dirty rows are uploaded; rows not yet sent would otherwise be forgotten.
void GlyphAtlas::clearDirty() {
    for (auto& p : pages_) p.dirtyTop = p.dirtyBottom = 0;
}

}  // namespace rd::gl
