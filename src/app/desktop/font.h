#pragma once
// TrueType and OpenType fonts (read with FreeType): glyph atlases baked at a pixel size, and
// text layout inside a rectangle.
// Everything here is CPU-side; the UI drawer uploads the atlases.
#include "platform/ui.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace carpark::desktop {

/// One font file in memory.
class Font {
  public:
    ~Font();
    /// Null with a message naming the file when it cannot be read or is not a font the game can
    /// draw with (scalable, a Unicode map, line metrics, a '?' for unknown characters).
    static std::unique_ptr<Font> load(const std::filesystem::path& file, std::string& error);
    /// The same from the bytes of a font file; name names the messages.
    static std::unique_ptr<Font> fromBytes(std::string bytes, const std::string& name,
                                           std::string& error);
    /// The first of files that loads; the message of each one that does not is added to
    /// problems (a later file standing in for a broken one must not hide it).
    static std::unique_ptr<Font> loadFirst(const std::vector<std::filesystem::path>& files,
                                           std::vector<std::string>& problems);
    /// A coverage bitmap (0..255, rows top to bottom) of one glyph, em size in pixels.
    std::vector<std::uint8_t> rasterize(char32_t codepoint, float emPixels, int& width,
                                        int& height) const;
    struct Impl;
    const Impl& impl() const { return *m_impl; }

  private:
    Font() = default;
    std::unique_ptr<Impl> m_impl;
};

/// A glyph's quad in layout pixels (y up), its atlas coordinates, and the style it was set in.
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    int style = 0;
};

/// The glyphs of one font at one em size in pixels, packed into a coverage atlas.
class FontAtlas {
  public:
    FontAtlas(const Font& font, float emPixels);
    ~FontAtlas();
    float emPixels() const { return m_em; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    /// Coverage 0..255, rows top to bottom.
    const std::vector<std::uint8_t>& coverage() const { return m_coverage; }
    float ascent() const { return m_ascent; }
    float descent() const { return m_descent; } // negative
    float lineHeight() const { return m_lineHeight; }
    /// Horizontal advance of a character, pixels (unknown characters advance as '?').
    float advance(char32_t c) const;
    float kerning(char32_t a, char32_t b) const;
    /// The quad of a character whose pen is at (x, baseline); false for glyphs with no ink.
    bool quad(char32_t c, float x, float baseline, GlyphQuad& out) const;

  private:
    struct Packed;
    int index(char32_t c) const;
    const Font& m_font;
    float m_em;
    float m_scale = 1;
    int m_width = 0, m_height = 0;
    std::vector<std::uint8_t> m_coverage;
    float m_ascent = 0, m_descent = 0, m_lineHeight = 0;
    std::vector<char32_t> m_codepoints; // sorted
    std::unique_ptr<Packed> m_packed;
};

/// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view text);
/// The same, appended to out.
void decodeUtf8(std::string_view text, std::u32string& out);

/// How a stretch of rich text is set: colour, weight and em size in pixels.
struct TextStyle {
    platform::Color color = platform::Color::white();
    bool bold = false;
    float size = 24;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

/// Text split into characters, each with the index of its style; styles[0] is the base style.
struct StyledText {
    std::u32string chars;
    std::vector<int> styleOf; // parallel to chars
    std::vector<TextStyle> styles;
    /// The parser's open tags, kept with the rest so that parsing again reuses the storage.
    std::vector<TextStyle> open;
};

/// Reads markup when rich is set: <b>, <i> (drawn upright), <color=#RRGGBB[AA]> or
/// <color=name>, <size=N> (reference pixels, scaled like the base size) and their closing tags.
/// Unknown or malformed tags stay as text, as they were typed. sizeScale turns <size> values
/// into pixels.
StyledText parseRichText(std::string_view text, const TextStyle& base, bool rich,
                         float sizeScale = 1);
/// The same into out, reusing its storage (a text that changes every frame allocates nothing).
void parseRichTextInto(std::string_view text, const TextStyle& base, bool rich, float sizeScale,
                       StyledText& out);

struct TextLine {
    std::size_t begin, end; // character range
    float width = 0;        // without trailing spaces
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    int lines = 0;
    std::vector<TextLine> lineSpans;
    /// Width of the widest line and height of the block, pixels.
    float width = 0, height = 0;
};

/// Lays out text inside rect (pixels, origin bottom-left): "\n" breaks lines, long lines wrap at
/// spaces when wrap is set (a word wider than the rect stays whole), leading spaces are kept.
TextLayout layoutText(const FontAtlas& atlas, std::string_view text, platform::Rect rect,
                      platform::TextAlign align, bool wrap = true);
/// The same for styled text: atlasFor(style index) gives each style's atlas; line spacing
/// follows the base style.
TextLayout layoutText(const StyledText& text, const std::function<const FontAtlas&(int)>& atlasFor,
                      platform::Rect rect, platform::TextAlign align, bool wrap = true);
/// The same into out, reusing its storage.
void layoutTextInto(const StyledText& text, const std::function<const FontAtlas&(int)>& atlasFor,
                    platform::Rect rect, platform::TextAlign align, bool wrap, TextLayout& out);

} // namespace carpark::desktop
