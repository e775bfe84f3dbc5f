#include "app/desktop/font.h"

#include "platform/render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_rect_pack.h>
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace carpark::desktop {

using platform::Rect;
using platform::TextAlign;

struct Font::Impl {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
};

Font::~Font() = default;

std::unique_ptr<Font> Font::load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        error = file.string() + ": cannot be read";
        return nullptr;
    }
    std::unique_ptr<Font> font(new Font());
    font->m_impl = std::make_unique<Impl>();
    auto size = static_cast<std::streamoff>(in.tellg());
    font->m_impl->bytes.resize(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(font->m_impl->bytes.data()), size);
    if (!in) {
        error = file.string() + ": cannot be read";
        return nullptr;
    }
    const unsigned char* data = font->m_impl->bytes.data();
    if (font->m_impl->bytes.size() < 12 ||
        !stbtt_InitFont(&font->m_impl->info, data, stbtt_GetFontOffsetForIndex(data, 0))) {
        error = file.string() + ": not a TrueType font";
        return nullptr;
    }
    return font;
}

std::vector<std::uint8_t> Font::rasterize(char32_t codepoint, float emPixels, int& width,
                                          int& height) const {
    float scale = stbtt_ScaleForMappingEmToPixels(&m_impl->info, emPixels);
    int xoff = 0, yoff = 0;
    unsigned char* bitmap = stbtt_GetCodepointBitmap(
        &m_impl->info, 0, scale, static_cast<int>(codepoint), &width, &height, &xoff, &yoff);
    std::vector<std::uint8_t> out;
    if (bitmap) {
        out.assign(bitmap,
                   bitmap + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        stbtt_FreeBitmap(bitmap, nullptr);
    } else {
        width = height = 0;
    }
    return out;
}

// ---- atlas --------------------------------------------------------------------------------

struct FontAtlas::Packed {
    std::vector<stbtt_packedchar> chars; // parallel to m_codepoints
};

namespace {
std::vector<char32_t> atlasCodepoints() {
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
    std::sort(cps.begin(), cps.end());
    return cps;
}
} // namespace

FontAtlas::FontAtlas(const Font& font, float emPixels)
    : m_font(font), m_em(std::max(emPixels, 1.0f)), m_codepoints(atlasCodepoints()),
      m_packed(std::make_unique<Packed>()) {
    const stbtt_fontinfo& info = font.impl().info;
    m_scale = stbtt_ScaleForMappingEmToPixels(&info, m_em);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    m_ascent = static_cast<float>(ascent) * m_scale;
    m_descent = static_cast<float>(descent) * m_scale;
    m_lineHeight = static_cast<float>(ascent - descent + gap) * m_scale;

    std::vector<int> cps(m_codepoints.begin(), m_codepoints.end());
    m_packed->chars.resize(cps.size());
    stbtt_pack_range range{};
    range.font_size = STBTT_POINT_SIZE(m_em);
    range.array_of_unicode_codepoints = cps.data();
    range.num_chars = static_cast<int>(cps.size());
    range.chardata_for_range = m_packed->chars.data();

    // Grow the atlas until every glyph fits; 4096 holds the set at any size a screen shows.
    for (int side = 256; side <= 4096; side *= 2) {
        m_width = m_height = side;
        m_coverage.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
        stbtt_pack_context pc;
        if (!stbtt_PackBegin(&pc, m_coverage.data(), side, side, 0, 1, nullptr)) {
            break;
        }
        stbtt_PackSetOversampling(&pc, m_em < 40 ? 2 : 1, 1);
        int ok = stbtt_PackFontRanges(&pc, font.impl().bytes.data(), 0, &range, 1);
        stbtt_PackEnd(&pc);
        if (ok) {
            return;
        }
    }
}

FontAtlas::~FontAtlas() = default;

int FontAtlas::index(char32_t c) const {
    auto it = std::lower_bound(m_codepoints.begin(), m_codepoints.end(), c);
    if (it != m_codepoints.end() && *it == c) {
        return static_cast<int>(it - m_codepoints.begin());
    }
    if (c != U'?') {
        return index(U'?');
    }
    return -1;
}

float FontAtlas::advance(char32_t c) const {
    int i = index(c);
    return i < 0 ? 0 : m_packed->chars[static_cast<std::size_t>(i)].xadvance;
}

float FontAtlas::kerning(char32_t a, char32_t b) const {
    int k = stbtt_GetCodepointKernAdvance(&m_font.impl().info, static_cast<int>(a),
                                          static_cast<int>(b));
    return static_cast<float>(k) * m_scale;
}

bool FontAtlas::quad(char32_t c, float x, float baseline, GlyphQuad& out) const {
    int i = index(c);
    if (i < 0) {
        return false;
    }
    const stbtt_packedchar& p = m_packed->chars[static_cast<std::size_t>(i)];
    if (p.x1 <= p.x0 || p.y1 <= p.y0) {
        return false;
    }
    // stb's offsets run downwards from the baseline; layout runs upwards.
    out.x0 = x + p.xoff;
    out.x1 = x + p.xoff2;
    out.y0 = baseline - p.yoff2;
    out.y1 = baseline - p.yoff;
    auto w = static_cast<float>(m_width);
    auto h = static_cast<float>(m_height);
    out.u0 = static_cast<float>(p.x0) / w;
    out.u1 = static_cast<float>(p.x1) / w;
    out.v0 = static_cast<float>(p.y1) / h; // bottom of the quad
    out.v1 = static_cast<float>(p.y0) / h;
    return true;
}

// ---- layout -------------------------------------------------------------------------------

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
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
    return out;
}

namespace {

/// A character with its atlas, for measuring and placing.
struct Glyphs {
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

struct Line {
    std::size_t begin, end; // character range
    float width = 0;        // without trailing spaces
};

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

void wrapParagraph(const Glyphs& g, std::size_t begin, std::size_t end, float maxWidth, bool wrap,
                   std::vector<Line>& out) {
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
            if (next == std::u32string::npos || next > end) {
                next = end;
            }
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
    out.styles.push_back(base);
    std::vector<TextStyle> stack{base};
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
    auto emit = [&](std::size_t to) {
        std::u32string chars = decodeUtf8(text.substr(plainFrom, to - plainFrom));
        int st = styleIndex(stack.back());
        out.chars += chars;
        out.styleOf.insert(out.styleOf.end(), chars.size(), st);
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
            std::string num(value);
            double v = std::strtod(num.c_str(), &endp);
            known = !num.empty() && endp && *endp == '\0' && v > 0 && v < 1000;
            next.size = static_cast<float>(v) * sizeScale;
        } else {
            known = false;
        }
        if (!known) {
            i = close + 1;
            continue; // shown as typed
        }
        emit(i);
        if (closing) {
            stack.pop_back();
        } else {
            stack.push_back(next);
        }
        i = close + 1;
        plainFrom = i;
    }
    emit(text.size());
    return out;
}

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
    Glyphs g{text, atlasFor};
    const std::u32string& all = text.chars;
    std::vector<Line> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = all.find(U'\n', start);
        std::size_t end = nl == std::u32string::npos ? all.size() : nl;
        std::size_t trimmed = end > start && all[end - 1] == U'\r' ? end - 1 : end;
        wrapParagraph(g, start, trimmed, rect.width, wrap, lines);
        if (nl == std::u32string::npos) {
            break;
        }
        start = nl + 1;
    }

    const FontAtlas& base = atlasFor(0);
    TextLayout layout;
    layout.lines = static_cast<int>(lines.size());
    const float inkHeight = base.ascent() - base.descent();
    layout.height = static_cast<float>(lines.size() - 1) * base.lineHeight() + inkHeight;
    int a = static_cast<int>(align);
    int column = a % 3; // left, centre, right
    int row = a / 3;    // upper, middle, lower
    float top = row == 0   ? rect.y + rect.height
                : row == 1 ? rect.y + rect.height / 2 + layout.height / 2
                           : rect.y + layout.height;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        layout.width = std::max(layout.width, line.width);
        float x = column == 0   ? rect.x
                  : column == 1 ? rect.x + (rect.width - line.width) / 2
                                : rect.x + rect.width - line.width;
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
            x += g.advance(i);
            if (i + 1 < line.end) {
                x += g.kerning(i);
            }
        }
    }
    return layout;
}

} // namespace carpark::desktop
