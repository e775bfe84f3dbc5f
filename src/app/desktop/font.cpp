/*
 * Turns font files into glyph bitmaps and texts into placed, textured quads. A font holds one
 * FreeType face; an atlas renders a fixed character set from it at one size and packs the coverage
 * into a single square image. Text goes from UTF-8 to code points with a style index for each,
 * then to lines broken by measured width, then to quads whose texture coordinates point into the
 * atlas of their style. The face keeps its current size and last glyph as shared state, so code
 * that sets a size or renders holds the font's lock until the result is copied out. An atlas keeps
 * a reference to its font for kerning, so the font must outlive it.
 */
#include "app/desktop/font.h"

#include "platform/render.h"
#include "platform/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_rect_pack.h>
#pragma GCC diagnostic pop

namespace carpark::desktop {

using platform::Rect;
using platform::TextAlign;

// FreeType reads font files as hostile input (it is fuzzed continuously for that); a face is
// not safe to use from two threads at once, so each font owns its library and a lock.
struct Font::Impl {
    std::string bytes; // the face reads from these for its whole life
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::mutex lock;
    // The face goes before the library that made it, and both go before the bytes, since members
    // are destroyed after this body. Either may still be null when loading stopped early.
    ~Impl() {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
    // Pixels per font unit: at 32 pixels an em of 2048 units gives 0.015625, so an ascender of
    // 1900 units is about 29.7 pixels high.
    float scaleFor(float emPixels) const {
        return emPixels / static_cast<float>(face->units_per_EM);
    }
    /// Sets the face to an em size in pixels; false when FreeType refuses it.
    bool setSize(float emPixels) {
        // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 13.3 pixels become
        // 851 units. The floor of 64 keeps the size at one pixel or more.
        auto size = static_cast<FT_F26Dot6>(std::lround(emPixels * 64.0f));
        return FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(size, 64), 72, 72) == 0;
    }
    /// Renders one glyph into the face's slot; false for a character the font lacks or a glyph
    /// it cannot draw.
    bool render(char32_t codepoint) {
        FT_UInt glyph = FT_Get_Char_Index(face, codepoint);
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            return false;
        }
        // A damaged outline or em size can make a glyph thousands of pixels across, and drawing
        // it takes a bitmap of that size (hundreds of MB for a whole atlas); no glyph of a real
        // font is more than a few ems, so one over eight is not drawn.
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        // The box is in 1/64 pixel, hence the factor 64: at 32 pixels per em the limit is 8 * 64 *
        // 32 = 16384 units, or 256 pixels. The test has to come before FT_Render_Glyph, which
        // allocates the bitmap.
        const FT_Pos limit = FT_Pos{8} * 64 * std::max<FT_Pos>(face->size->metrics.y_ppem, 1);
        if (box.xMax - box.xMin > limit || box.yMax - box.yMin > limit) {
            return false;
        }
        return FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
               face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    }
};

// Defined here because destroying the implementation needs its complete type.
Font::~Font() = default;

std::unique_ptr<Font> Font::load(const std::filesystem::path& file, std::string& error) {
    std::string bytes, why;
    if (!platform::Resources::readFile(file, bytes, why)) {
        error = file.string() + ": " + why;
        return nullptr;
    }
    return fromBytes(std::move(bytes), file.string(), error);
}

// Takes over the bytes and returns a font only when every check passes. On failure it sets the
// error, with the name as its prefix, and the half-built font frees whatever was already opened.
std::unique_ptr<Font> Font::fromBytes(std::string bytes, const std::string& name,
                                      std::string& error) {
    std::unique_ptr<Font> font(new Font());
    font->m_impl = std::make_unique<Impl>();
    Impl& f = *font->m_impl;
    f.bytes = std::move(bytes);
    if (FT_Init_FreeType(&f.library) != 0) {
        error = name + ": the font library cannot start";
        return nullptr;
    }
    // FreeType reads memory fonts in place, so the bytes are moved into the heap-allocated Impl
    // first and must not change afterwards. Face index 0 picks the first face of a font
    // collection.
    if (FT_New_Memory_Face(f.library, reinterpret_cast<const FT_Byte*>(f.bytes.data()),
                           static_cast<FT_Long>(f.bytes.size()), 0, &f.face) != 0) {
        error = name + ": not a font file";
        return nullptr;
    }
    // What the atlas and layout rely on, checked once here instead of on every use.
    if (!FT_IS_SCALABLE(f.face) || f.face->units_per_EM < 16 || f.face->units_per_EM > 16384) {
        error = name + ": not a scalable (TrueType or OpenType) font";
        return nullptr;
    }
    if (FT_Select_Charmap(f.face, FT_ENCODING_UNICODE) != 0) {
        error = name + ": has no Unicode character map";
        return nullptr;
    }
    if (f.face->ascender <= f.face->descender || f.face->height <= 0) {
        error = name + ": has no usable line metrics";
        return nullptr;
    }
    // Unknown characters are drawn as '?', so the font must be able to draw one.
    if (!f.setSize(32) || !f.render(U'?')) {
        error = name + ": cannot draw '?'";
        return nullptr;
    }
    return font;
}

// Tries the files in order of preference and stops at the first that loads. Problems gain one
// entry for each file that failed before it, so they can be non-empty on success; an empty list
// gives null and no problems.
std::unique_ptr<Font> Font::loadFirst(const std::vector<std::filesystem::path>& files,
                                      std::vector<std::string>& problems) {
    for (const auto& file : files) {
        std::string error;
        if (std::unique_ptr<Font> font = load(file, error)) {
            return font;
        }
        problems.push_back(error);
    }
    return nullptr;
}

// Draws one glyph outside any atlas, as width * height coverage bytes with the top row first. A
// character that cannot be drawn gives an empty result with both sizes 0; no '?' is put in its
// place here.
std::vector<std::uint8_t> Font::rasterize(char32_t codepoint, float emPixels, int& width,
                                          int& height) const {
    std::lock_guard<std::mutex> hold(m_impl->lock);
    std::vector<std::uint8_t> out;
    width = height = 0;
    if (!m_impl->setSize(emPixels) || !m_impl->render(codepoint)) {
        return out;
    }
    const FT_Bitmap& b = m_impl->face->glyph->bitmap;
    width = static_cast<int>(b.width);
    height = static_cast<int>(b.rows);
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Rows are pitch bytes apart, which may differ from the width, so each row is copied by
        // itself to give a tightly packed result.
        const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
        std::copy(row, row + width, out.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    return out;
}

// ---- atlas --------------------------------------------------------------------------------

/// Where each glyph sits in the atlas and how it is placed against the pen, in pixels.
struct FontAtlas::Packed {
    struct Glyph {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // atlas texels, y down
        float left = 0, top = 0;            // bitmap corner from the pen, y up
        float advance = 0;
        bool present = false; // the font has it and could draw it
    };
    // A glyph can be present with an empty box, such as a space: it has no quad but still moves
    // the pen by its advance.
    std::vector<Glyph> glyphs; // parallel to m_codepoints
};

namespace {
std::vector<char32_t> atlasCodepoints() {
    // Printable ASCII and Latin-1 without the control codes between them: 95 + 96 characters, and
    // 16 more from the list below, 207 in all.
    std::vector<char32_t> cps;
    for (char32_t c = 32; c < 127; ++c) {
        cps.push_back(c);
    }
    for (char32_t c = 160; c < 256; ++c) {
        cps.push_back(c);
    }
    // Punctuation and symbols a game's texts use beyond Latin-1.
    for (char32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
                       0x20ACu, 0x2190u, 0x2191u, 0x2192u, 0x2193u, 0x2605u, 0x2713u, 0xFFFDu}) {
        cps.push_back(c);
    }
    // The lookup in index() is a binary search, so the order must hold whatever is added above.
    std::sort(cps.begin(), cps.end());
    return cps;
}

/// A rendered glyph waiting for its place in the atlas.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
};
} // namespace

// Does all the FreeType rendering up front: metrics, then each glyph into its own bitmap, then
// packing once all sizes are known. Later lookups of advances and quads read only the stored
// results and need no lock; kerning still goes back to the face.
FontAtlas::FontAtlas(const Font& font, float emPixels)
    : m_font(font), m_em(std::clamp(emPixels, 1.0f, 1024.0f)), m_codepoints(atlasCodepoints()),
      m_packed(std::make_unique<Packed>()) {
    // The font is const to its users, but setting a size and rendering change the face. The lock
    // is held from here to the end because another atlas of the same font could otherwise change
    // the size between two glyphs.
    Font::Impl& f = const_cast<Font::Impl&>(font.impl());
    std::lock_guard<std::mutex> hold(f.lock);
    m_scale = f.scaleFor(m_em);
    m_ascent = static_cast<float>(f.face->ascender) * m_scale;
    m_descent = static_cast<float>(f.face->descender) * m_scale;
    m_lineHeight = static_cast<float>(f.face->height) * m_scale;

    const std::size_t n = m_codepoints.size();
    m_packed->glyphs.resize(n);
    std::vector<Bitmap> bitmaps(n);
    // When the size is refused no glyph is rendered, all stay absent, and index() then returns -1
    // for each character.
    const bool sized = f.setSize(m_em);
    for (std::size_t i = 0; sized && i < n; ++i) {
        // A glyph the font lacks or cannot draw is left out; '?' stands in for it.
        if (!f.render(m_codepoints[i])) {
            continue;
        }
        const FT_GlyphSlot g = f.face->glyph;
        Packed::Glyph& out = m_packed->glyphs[i];
        out.present = true;
        out.advance = static_cast<float>(g->advance.x) / 64.0f;
        out.left = static_cast<float>(g->bitmap_left);
        out.top = static_cast<float>(g->bitmap_top);
        // Copied out at once, because the next render reuses the face's glyph slot.
        Bitmap& b = bitmaps[i];
        b.width = static_cast<int>(g->bitmap.width);
        b.height = static_cast<int>(g->bitmap.rows);
        b.coverage.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height));
        for (int y = 0; y < b.height; ++y) {
            const unsigned char* row =
                g->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * g->bitmap.pitch;
            std::copy(row, row + b.width,
                      b.coverage.begin() + static_cast<std::ptrdiff_t>(y) * b.width);
        }
    }
    // Grow the atlas until every glyph fits, with a texel of space around each; 4096 holds the
    // set at any size a screen shows.
    std::vector<stbrp_rect> rects(n);
    for (std::size_t i = 0; i < n; ++i) {
        rects[i].id = static_cast<int>(i);
        // The extra texel separates neighbours so that filtered sampling does not pick up the next
        // glyph: a 10 by 12 bitmap asks for 11 by 13. Empty bitmaps ask for no room at all.
        rects[i].w = bitmaps[i].width > 0 ? bitmaps[i].width + 1 : 0;
        rects[i].h = bitmaps[i].height > 0 ? bitmaps[i].height + 1 : 0;
    }
    for (int side = 256; side <= 4096; side *= 2) {
        // One node for each texel of width lets the packer place rectangles at exact widths
        // instead of rounding them up.
        std::vector<stbrp_node> nodes(static_cast<std::size_t>(side));
        stbrp_context pc;
        stbrp_init_target(&pc, side, side, nodes.data(), side);
        // A failed try leaves the requested sizes as they were, so the next one starts afresh with
        // twice the side: 256, 512, and so on to 4096.
        if (!stbrp_pack_rects(&pc, rects.data(), static_cast<int>(n))) {
            continue;
        }
        m_width = m_height = side;
        m_coverage.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
        for (const stbrp_rect& r : rects) {
            const Bitmap& b = bitmaps[static_cast<std::size_t>(r.id)];
            Packed::Glyph& g = m_packed->glyphs[static_cast<std::size_t>(r.id)];
            g.x0 = r.x;
            g.y0 = r.y;
            // The box covers the bitmap alone, without the spacing texel, which stays at zero
            // coverage.
            g.x1 = r.x + b.width;
            g.y1 = r.y + b.height;
            for (int y = 0; y < b.height; ++y) {
                std::copy_n(b.coverage.begin() + static_cast<std::ptrdiff_t>(y) * b.width, b.width,
                            m_coverage.begin() + static_cast<std::ptrdiff_t>(r.y + y) * side + r.x);
            }
        }
        return;
    }
    // Glyphs too big for the largest atlas are not drawn (only ever asked for by a broken size).
    for (Packed::Glyph& g : m_packed->glyphs) {
        // Empty boxes make quad() return false before it divides by the atlas size. The advances
        // are kept, so text can still be measured.
        g.x0 = g.y0 = g.x1 = g.y1 = 0;
    }
}

FontAtlas::~FontAtlas() = default;

// Position of a character in the parallel arrays, or that of '?' when it is outside the set or the
// font could not draw it. The fallback recurses once at most, since a missing '?' itself gives -1.
int FontAtlas::index(char32_t c) const {
    auto it = std::lower_bound(m_codepoints.begin(), m_codepoints.end(), c);
    if (it != m_codepoints.end() && *it == c) {
        auto i = static_cast<int>(it - m_codepoints.begin());
        if (m_packed->glyphs[static_cast<std::size_t>(i)].present) {
            return i;
        }
    }
    if (c != U'?') {
        return index(U'?');
    }
    return -1;
}

float FontAtlas::advance(char32_t c) const {
    int i = index(c);
    return i < 0 ? 0 : m_packed->glyphs[static_cast<std::size_t>(i)].advance;
}

float FontAtlas::kerning(char32_t a, char32_t b) const {
    Font::Impl& f = const_cast<Font::Impl&>(m_font.impl());
    if (!FT_HAS_KERNING(f.face)) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(f.lock);
    FT_Vector k{};
    if (FT_Get_Kerning(f.face, FT_Get_Char_Index(f.face, a), FT_Get_Char_Index(f.face, b),
                       FT_KERNING_UNSCALED, &k) != 0) {
        return 0;
    }
    return static_cast<float>(k.x) * m_scale;
}

// Places a glyph with the pen at x on the baseline, one texel to a pixel, y up. Returns false with
// out untouched when there is nothing to draw, as for a space; the caller still has to add the
// advance.
bool FontAtlas::quad(char32_t c, float x, float baseline, GlyphQuad& out) const {
    int i = index(c);
    if (i < 0) {
        return false;
    }
    const Packed::Glyph& p = m_packed->glyphs[static_cast<std::size_t>(i)];
    if (p.x1 <= p.x0 || p.y1 <= p.y0) {
        return false;
    }
    out.x0 = x + p.left;
    out.x1 = out.x0 + static_cast<float>(p.x1 - p.x0);
    // With the baseline at 100, a top of 9 and 12 rows, the quad runs from 97 to 109, so 3 pixels
    // hang below the baseline.
    out.y1 = baseline + p.top;
    out.y0 = out.y1 - static_cast<float>(p.y1 - p.y0);
    auto w = static_cast<float>(m_width);
    auto h = static_cast<float>(m_height);
    out.u0 = static_cast<float>(p.x0) / w;
    out.u1 = static_cast<float>(p.x1) / w;
    // Atlas rows run downwards while the quad's y runs upwards, so its lower edge takes the larger
    // row.
    out.v0 = static_cast<float>(p.y1) / h; // bottom of the quad
    out.v1 = static_cast<float>(p.y0) / h;
    return true;
}

// ---- layout -------------------------------------------------------------------------------

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    decodeUtf8(text, out);
    return out;
}

// Appends to out without clearing it, which lets the rich text parser decode run after run into
// one string. A malformed byte gives one U+FFFD and decoding resumes at the very next byte, so the
// loop always advances and a valid character after a broken one is kept.
void decodeUtf8(std::string_view text, std::u32string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell how many bytes follow: 110 one, 1110 two, 11110 three. A
        // stray continuation byte gives -1, and a sequence cut off by the end of the text is
        // treated the same way.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The shifted mask keeps the lead byte's payload bits, 5, 4 or 3 of them. For C3 A9 that
        // leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
        char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto cb = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
}

namespace {

/// A character with its atlas, for measuring and placing.
struct Glyphs {
    // Both members are references, so this lives no longer than the layout call that made it.
    const StyledText& text;
    const std::function<const FontAtlas&(int)>& atlasFor;
    const FontAtlas& atlas(std::size_t i) const { return atlasFor(text.styleOf[i]); }
    float advance(std::size_t i) const { return atlas(i).advance(text.chars[i]); }
    float kerning(std::size_t i) const {
        // Kerning pairs only exist within one font at one size.
        if (i + 1 >= text.chars.size() || text.styleOf[i] != text.styleOf[i + 1]) {
            return 0;
        }
        return atlas(i).kerning(text.chars[i], text.chars[i + 1]);
    }
};

// Width of the characters from begin up to end. Kerning is added only between two characters
// inside the span, so the pair across a line break does not count.
float measure(const Glyphs& g, std::size_t begin, std::size_t end) {
    // Trailing spaces do not count towards alignment; leading ones do.
    while (end > begin && g.text.chars[end - 1] == U' ') {
        --end;
    }
    float w = 0;
    for (std::size_t i = begin; i < end; ++i) {
        w += g.advance(i);
        if (i + 1 < end) {
            w += g.kerning(i);
        }
    }
    return w;
}

// Breaks one paragraph, which holds no newline, into lines. With characters 10 wide, no kerning
// and a maximum of 50, "aa bb cc" is 80 wide: "aa bb" fits at exactly 50 and "cc" goes to a second
// line of 20. A paragraph that fits is kept whole, even when empty, so blank lines keep their
// height.
void wrapParagraph(const Glyphs& g, std::size_t begin, std::size_t end, float maxWidth, bool wrap,
                   std::vector<TextLine>& out) {
    float whole = measure(g, begin, end);
    if (!wrap || whole <= maxWidth) {
        out.push_back({begin, end, whole});
        return;
    }
    const std::u32string& s = g.text.chars;
    std::size_t start = begin;
    while (start < end) {
        // Take as many whole words as fit; at least one word.
        std::size_t best = 0;
        bool any = false;
        std::size_t from = start;
        while (true) {
            std::size_t next = s.find(U' ', from);
            // The search runs over the whole text, so a space found in a later paragraph is cut
            // back to this one's end.
            if (next == std::u32string::npos || next > end) {
                next = end;
            }
            // The first word is taken unmeasured: one wider than the line overflows it instead of
            // stopping the loop from moving on.
            if (any && measure(g, start, next) > maxWidth) {
                break;
            }
            best = next;
            any = true;
            if (next >= end) {
                break;
            }
            from = next + 1;
        }
        out.push_back({start, best, measure(g, start, best)});
        start = best;
        // The spaces at a wrap point end the line; the next line starts at the next word.
        while (start < end && s[start] == U' ') {
            ++start;
        }
    }
}

// Reads #RRGGBB or #RRGGBBAA in either letter case and leaves every other form to the named
// colours. Without the last pair alpha stays 1: #FF8000 gives 1, about 0.502, 0 and 1. A bad hex
// digit returns false and leaves out unchanged.
bool parseColor(std::string_view v, platform::Color& out) {
    if (!v.empty() && v.front() == '#' && (v.size() == 7 || v.size() == 9)) {
        float c[4] = {1, 1, 1, 1};
        for (std::size_t k = 0; k * 2 + 1 < v.size(); ++k) {
            int hi = 0, lo = 0;
            auto hex = [](char ch, int& o) {
                if (ch >= '0' && ch <= '9') {
                    o = ch - '0';
                    return true;
                }
                if (ch >= 'a' && ch <= 'f') {
                    o = ch - 'a' + 10;
                    return true;
                }
                if (ch >= 'A' && ch <= 'F') {
                    o = ch - 'A' + 10;
                    return true;
                }
                return false;
            };
            if (!hex(v[1 + k * 2], hi) || !hex(v[2 + k * 2], lo)) {
                return false;
            }
            c[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
    return platform::namedColor(v, out);
}

} // namespace

StyledText parseRichText(std::string_view text, const TextStyle& base, bool rich, float sizeScale) {
    StyledText out;
    parseRichTextInto(text, base, rich, sizeScale, out);
    return out;
}

// Splits the text into runs of one style, keeping chars and styleOf the same length. For
// "a<b>c</b>" chars become "ac", styleOf 0 and 1, and styles the base and its bold form. Out is
// cleared but keeps its memory, so passing the same object again saves allocations.
void parseRichTextInto(std::string_view text, const TextStyle& base, bool rich, float sizeScale,
                       StyledText& out) {
    out.chars.clear();
    out.styleOf.clear();
    // Style 0 is the base style whatever the tags say; layout takes its line metrics from index 0.
    out.styles.assign(1, base);
    std::vector<TextStyle>& stack = out.open;
    stack.assign(1, base);
    // Equal styles share one index, so text that returns to an earlier style gets the same number
    // again. Layout compares these numbers to decide whether two characters can be kerned.
    auto styleIndex = [&](const TextStyle& st) {
        for (std::size_t i = 0; i < out.styles.size(); ++i) {
            if (out.styles[i] == st) {
                return static_cast<int>(i);
            }
        }
        out.styles.push_back(st);
        return static_cast<int>(out.styles.size() - 1);
    };
    std::size_t i = 0;
    std::size_t plainFrom = 0;
    // Decodes the pending plain text, from plainFrom up to the given byte, in the style on top of
    // the stack. Bytes and characters differ in number, so the style is repeated by how much chars
    // grew.
    auto emit = [&](std::size_t to) {
        int st = styleIndex(stack.back());
        std::size_t from = out.chars.size();
        decodeUtf8(text.substr(plainFrom, to - plainFrom), out.chars);
        out.styleOf.insert(out.styleOf.end(), out.chars.size() - from, st);
    };
    while (rich && i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        std::size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
            break;
        }
        std::string_view tag = text.substr(i + 1, close - i - 1);
        bool closing = !tag.empty() && tag.front() == '/';
        std::string_view name = closing ? tag.substr(1) : tag;
        std::string_view value;
        if (auto eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
        }
        // Each accepted opening tag pushes a complete style, so closing only has to pop one. The
        // italic tag changes nothing in the style but is still pushed, which gives its closing tag
        // an entry to remove. The base entry is never popped, because a closing tag needs more
        // than one on the stack.
        TextStyle next = stack.back();
        bool known = true;
        if (closing) {
            known = (name == "b" || name == "i" || name == "color" || name == "size") &&
                    value.empty() && stack.size() > 1;
        } else if (name == "b" && value.empty()) {
            next.bold = true;
        } else if (name == "i" && value.empty()) {
        } else if (name == "color") {
            known = parseColor(value, next.color);
        } else if (name == "size") {
            char* endp = nullptr;
            // strtod needs a terminated string, which a view into the text is not. The whole value
            // must be a number above 0 and below 1000; with a sizeScale of 1.5, a size of 24
            // becomes 36.
            std::string num(value);
            double v = std::strtod(num.c_str(), &endp);
            known = !num.empty() && endp && *endp == '\0' && v > 0 && v < 1000;
            next.size = static_cast<float>(v) * sizeScale;
        } else {
            known = false;
        }
        if (!known) {
            // Leaving plainFrom where it is keeps the tag's own characters in the pending run.
            i = close + 1;
            continue; // shown as typed
        }
        // The text before the tag belongs to the old style, so it must be emitted before the stack
        // changes.
        emit(i);
        if (closing) {
            stack.pop_back();
        } else {
            stack.push_back(next);
        }
        i = close + 1;
        plainFrom = i;
    }
    // Covers what follows the last accepted tag, including a '<' that is never closed, and the
    // whole text when rich is off.
    emit(text.size());
}

// Plain text in one atlas: tags are shown as typed, and every character has style 0, for which the
// callback returns this atlas.
TextLayout layoutText(const FontAtlas& atlas, std::string_view text, Rect rect, TextAlign align,
                      bool wrap) {
    TextStyle base;
    base.size = atlas.emPixels();
    StyledText styled = parseRichText(text, base, false);
    std::function<const FontAtlas&(int)> one = [&](int) -> const FontAtlas& { return atlas; };
    return layoutText(styled, one, rect, align, wrap);
}

TextLayout layoutText(const StyledText& text, const std::function<const FontAtlas&(int)>& atlasFor,
                      Rect rect, TextAlign align, bool wrap) {
    TextLayout layout;
    layoutTextInto(text, atlasFor, rect, align, wrap, layout);
    return layout;
}

// Splits the text at newlines, wraps each paragraph, then places the lines in the rectangle with y
// up. Nothing is clipped, so text too large for the rectangle runs over its edges. The callback is
// asked repeatedly for each character, so it should be cheap and its atlases must stay alive
// throughout the call.
void layoutTextInto(const StyledText& text, const std::function<const FontAtlas&(int)>& atlasFor,
                    Rect rect, TextAlign align, bool wrap, TextLayout& layout) {
    Glyphs g{text, atlasFor};
    const std::u32string& all = text.chars;
    std::vector<TextLine>& lines = layout.lineSpans;
    lines.clear();
    layout.quads.clear();
    layout.width = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = all.find(U'\n', start);
        std::size_t end = nl == std::u32string::npos ? all.size() : nl;
        // Drops the carriage return of a Windows line ending, which would otherwise be drawn as
        // '?'.
        std::size_t trimmed = end > start && all[end - 1] == U'\r' ? end - 1 : end;
        wrapParagraph(g, start, trimmed, rect.width, wrap, lines);
        if (nl == std::u32string::npos) {
            break;
        }
        // A newline at the very end leaves start at the text's size, and the next round adds an
        // empty last line.
        start = nl + 1;
    }

    const FontAtlas& base = atlasFor(0);
    layout.lines = static_cast<int>(lines.size());
    const float inkHeight = base.ascent() - base.descent();
    // The last line counts only its ascent and descent, not the gap after it: three lines with a
    // line height of 20 and 18 from descent to ascent are 2 * 20 + 18 = 58 high.
    layout.height = static_cast<float>(lines.size() - 1) * base.lineHeight() + inkHeight;
    // The alignment values run row by row, three to a row: 4 gives column 1 and row 1, the centre
    // of the rectangle.
    int a = static_cast<int>(align);
    int column = a % 3; // left, centre, right
    int row = a / 3;    // upper, middle, lower
    float top = row == 0   ? rect.y + rect.height
                : row == 1 ? rect.y + rect.height / 2 + layout.height / 2
                           : rect.y + layout.height;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const TextLine& line = lines[li];
        layout.width = std::max(layout.width, line.width);
        float x = column == 0   ? rect.x
                  : column == 1 ? rect.x + (rect.width - line.width) / 2
                                : rect.x + rect.width - line.width;
        // All lines use the base style's metrics, so a larger size inside a line does not push the
        // lines apart.
        float baseline = top - base.ascent() - static_cast<float>(li) * base.lineHeight();
        // Whole pixels keep small text crisp.
        x = std::round(x);
        baseline = std::round(baseline);
        for (std::size_t i = line.begin; i < line.end; ++i) {
            GlyphQuad q{};
            if (g.atlas(i).quad(all[i], x, baseline, q)) {
                q.style = text.styleOf[i];
                layout.quads.push_back(q);
            }
            // Only the start of the line was rounded; from here the pen keeps its fractions, so
            // rounding errors do not add up along the line. Characters without a quad move it too.
            x += g.advance(i);
            if (i + 1 < line.end) {
                x += g.kerning(i);
            }
        }
    }
}

} // namespace carpark::desktop
