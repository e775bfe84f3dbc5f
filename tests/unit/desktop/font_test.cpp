/*
 * Covers the way from font file to placed text: loading, the glyph atlas, UTF-8 decoding, rich
 * text tags and line layout. Most layout tests share a fixture with one font and a 32-pixel atlas
 * and judge the result by the quads that come back. The damaged font tests instead change the
 * bytes of a good file in memory or cut it short, and expect a refusal with a message or a font
 * that can still be drawn. In layout y grows upwards, so the upper edge of a rect is y plus
 * height.
 */
#include "app/desktop/font.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using carpark::desktop::decodeUtf8;
using carpark::desktop::Font;
using carpark::desktop::FontAtlas;
using carpark::desktop::layoutText;
using carpark::desktop::parseRichText;
using carpark::desktop::TextLayout;
using carpark::desktop::TextStyle;
using platform::Rect;
using platform::TextAlign;

const std::filesystem::path kFonts =
    std::filesystem::path(CARPARK_SOURCE_DIR) / "content/Resources/fonts";

class FontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        font = Font::load(kFonts / "DejaVuSans.ttf", error);
        ASSERT_TRUE(font) << error;
        atlas = std::make_unique<FontAtlas>(*font, 32.0f);
    }
    std::unique_ptr<Font> font;
    // Declared after the font it is built from, so it is destroyed first.
    std::unique_ptr<FontAtlas> atlas;
};

Rect bounds(const TextLayout& l) {
    // The start values lie far outside any layout, so the first quad replaces them all. A layout
    // without quads would give a rect of negative size, so callers must pass text that draws
    // something.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& q : l.quads) {
        x0 = std::min(x0, q.x0);
        y0 = std::min(y0, q.y0);
        x1 = std::max(x1, q.x1);
        y1 = std::max(y1, q.y1);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

TEST_F(FontTest, ShippedFontsLoadAndAMissingOneIsAnError) {
    std::string error;
    EXPECT_TRUE(Font::load(kFonts / "DejaVuSans-Bold.ttf", error));
    EXPECT_FALSE(Font::load(kFonts / "NoSuchFont.ttf", error));
    EXPECT_NE(error.find("NoSuchFont.ttf"), std::string::npos);
    EXPECT_GT(atlas->width(), 0);
    EXPECT_GT(atlas->lineHeight(), atlas->ascent());
}

std::string shippedFontBytes() {
    std::ifstream in(kFonts / "DejaVuSans.ttf", std::ios::binary);
    // A file that cannot be opened gives an empty string, not an error, so the damage test checks
    // the size first.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Damaged fonts once crashed the game in the glyph reader. Each of these must either load and
// draw, or be refused with a message naming it; the sanitizer build shows any bad read.
TEST(DamagedFont, LoadsAndDrawsOrIsRefusedNeverCrashes) {
    const std::string good = shippedFontBytes();
    ASSERT_GT(good.size(), 1000u);
    // These five are no fonts at all; the rest may load, and then must draw.
    const std::vector<std::string> noFonts = {"empty", "cut at 12 bytes", "cut in half",
                                              "not a font", "random bytes"};
    std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty", ""},
        {"cut at 12 bytes", good.substr(0, 12)},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut short by one byte", good.substr(0, good.size() - 1)},
        {"not a font", std::string(4096, 'x')},
    };
    // The fixed seed makes every run test the same damage, so a failure can be repeated.
    std::mt19937 random(20261224);
    std::string noise(good.size(), '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    damaged.emplace_back("random bytes", noise);
    for (int copy = 0; copy < 20; ++copy) {
        std::string bytes = good;
        // A burst of flipped bytes somewhere in the tables, as the probe's damaged copies had.
        for (int k = 0; k < 64; ++k) {
            // The value is drawn before the position, since C++17 evaluates the right side of an
            // assignment first; the same seed therefore damages the same bytes with every
            // compiler.
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        damaged.emplace_back("damaged copy " + std::to_string(copy), bytes);
    }
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        std::string error;
        std::unique_ptr<Font> f = Font::fromBytes(bytes, name, error);
        bool noFont = std::find(noFonts.begin(), noFonts.end(), name) != noFonts.end();
        // This checks both ways: the five named above must be refused, and the others, damaged
        // copies included, must load. Another seed could change which copies do.
        EXPECT_EQ(!f, noFont);
        if (!f) {
            // Searching backwards from position 0 can only match at the start, so this asks
            // whether the message begins with the name.
            EXPECT_EQ(error.rfind(name + ": ", 0), 0u) << error;
            continue;
        }
        FontAtlas a(*f, 24);
        // The text mixes plain letters with a euro sign and a Chinese character, so the path for
        // characters the font lacks runs on damaged data too.
        TextLayout l =
            layoutText(a, "Welcome! 500 \u20AC \u4E2D", {0, 0, 400, 100}, TextAlign::MiddleCenter);
        EXPECT_EQ(l.lines, 1);
        int w = 0, h = 0;
        f->rasterize(U'P', 64, w, h);
        // A damaged glyph may come out empty, so a width of zero is allowed.
        EXPECT_GE(w, 0);
    }
}

// A damaged em size (16 units instead of 2048) makes every glyph 128 times too big: drawn, the
// atlas alone would take hundreds of MB (found by font_fuzz as runs of over a second each).
TEST(DamagedFont, GlyphsMadeHugeAreNotDrawn) {
    std::string bytes = shippedFontBytes();
    const auto u16 = [&](std::size_t at) {
        // Font files store numbers with the high byte first: 0x08 0x00 reads as 8 x 256 = 2048.
        // The casts matter because char may be signed, and a byte of 0x80 or more would turn
        // negative before the shift.
        return static_cast<std::size_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                        static_cast<unsigned char>(bytes[at + 1]));
    };
    std::size_t head = 0;
    for (std::size_t i = 0, n = u16(4); i < n; ++i) {
        // The table directory starts at byte 12 with 16 bytes a table: name, checksum, offset,
        // length. The offset is 32 bits wide at byte 8 of a record, so it is put together from two
        // halves.
        const std::size_t record = 12 + 16 * i;
        if (bytes.compare(record, 4, "head") == 0) {
            head = (u16(record + 8) << 16) | u16(record + 10);
        }
    }
    // With no such table found, the writes below would land in the file's own header.
    ASSERT_NE(head, 0u);
    ASSERT_EQ(u16(head + 18), 2048u); // unitsPerEm
    // High byte 0 and low byte 16 make the new em size 16.
    bytes[head + 18] = 0;
    bytes[head + 19] = 16;
    std::string error;
    EXPECT_FALSE(Font::fromBytes(bytes, "huge.ttf", error));
    EXPECT_EQ(error, "huge.ttf: cannot draw '?'");
}

TEST(DamagedFont, ABrokenFileIsNamedAndTheNextCopyStandsIn) {
    testsupport::TempDir dir;
    const std::filesystem::path broken = dir.path() / "DejaVuSans.ttf";
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before it is read back.
    std::ofstream(broken, std::ios::binary) << shippedFontBytes().substr(0, 3000);
    std::vector<std::string> problems;
    std::unique_ptr<Font> f = Font::loadFirst({broken, kFonts / "DejaVuSans.ttf"}, problems);
    EXPECT_TRUE(f);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind(broken.string() + ": ", 0), 0u) << problems[0];
    // Cleared so that the count below belongs to the second call alone, where no good copy
    // follows.
    problems.clear();
    EXPECT_FALSE(Font::loadFirst({broken}, problems));
    EXPECT_EQ(problems.size(), 1u);
}

TEST_F(FontTest, EachAlignmentPlacesTheTextAtItsSideOfTheRect) {
    const Rect r{100, 100, 600, 300};
    struct Case {
        TextAlign align;
        int column; // 0 left, 1 centre, 2 right
        int row;    // 0 upper, 1 middle, 2 lower
    };
    const Case cases[] = {{TextAlign::UpperLeft, 0, 0},    {TextAlign::UpperCenter, 1, 0},
                          {TextAlign::UpperRight, 2, 0},   {TextAlign::MiddleLeft, 0, 1},
                          {TextAlign::MiddleCenter, 1, 1}, {TextAlign::MiddleRight, 2, 1},
                          {TextAlign::LowerLeft, 0, 2},    {TextAlign::LowerCenter, 1, 2},
                          {TextAlign::LowerRight, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        // The rect spans 100 to 700 across and 100 to 400 upwards, so upper text must end near y
        // 400 and centred text must lie around (400, 250).
        Rect b = bounds(layoutText(*atlas, "Hello", r, c.align));
        EXPECT_GE(b.x, r.x - 1);
        EXPECT_LE(b.x + b.width, r.x + r.width + 1);
        EXPECT_GE(b.y, r.y - 1);
        EXPECT_LE(b.y + b.height, r.y + r.height + 1);
        const float tol = 6;
        if (c.column == 0) {
            EXPECT_NEAR(b.x, r.x, tol);
        }
        if (c.column == 1) {
            EXPECT_NEAR(b.x + b.width / 2, r.x + r.width / 2, tol);
        }
        if (c.column == 2) {
            EXPECT_NEAR(b.x + b.width, r.x + r.width, tol);
        }
        if (c.row == 0) {
            EXPECT_NEAR(b.y + b.height, r.y + r.height, 12);
        }
        if (c.row == 1) {
            EXPECT_NEAR(b.y + b.height / 2, r.y + r.height / 2, 12);
        }
        if (c.row == 2) {
            EXPECT_NEAR(b.y, r.y, 12);
        }
    }
}

TEST_F(FontTest, LineBreaksStackLinesOneLineHeightApart) {
    const Rect r{0, 0, 800, 400};
    TextLayout one = layoutText(*atlas, "Ag", r, TextAlign::UpperLeft);
    TextLayout two = layoutText(*atlas, "Ag\nAg", r, TextAlign::UpperLeft);
    TextLayout crlf = layoutText(*atlas, "Ag\r\nAg", r, TextAlign::UpperLeft);
    EXPECT_EQ(one.lines, 1);
    EXPECT_EQ(two.lines, 2);
    ASSERT_EQ(two.quads.size(), 4u);
    // A line break makes no quad, so quads 0 and 2 are the A of each line. The first line has the
    // larger y, which makes the difference positive.
    EXPECT_NEAR(two.quads[0].y0 - two.quads[2].y0, atlas->lineHeight(), 1.0f);
    EXPECT_EQ(crlf.quads.size(), 4u) << "the \\r of a \\r\\n line end must not draw";
}

TEST_F(FontTest, LeadingSpacesAreKept) {
    const Rect r{0, 0, 800, 100};
    float plain = layoutText(*atlas, "X", r, TextAlign::UpperLeft).quads.at(0).x0;
    // Spaces move the pen but draw no quad, so the first quad is the X in both layouts.
    float spaced = layoutText(*atlas, "   X", r, TextAlign::UpperLeft).quads.at(0).x0;
    EXPECT_NEAR(spaced - plain, 3 * atlas->advance(U' '), 1.5f);
}

TEST_F(FontTest, LongLinesWrapAtSpacesAndLongWordsStayWhole) {
    const Rect narrow{0, 0, 200, 400};
    TextLayout wrapped =
        layoutText(*atlas, "the quick brown fox jumps over", narrow, TextAlign::UpperLeft);
    EXPECT_GE(wrapped.lines, 3);
    EXPECT_LE(bounds(wrapped).x + bounds(wrapped).width, narrow.width + 1);
    TextLayout word =
        layoutText(*atlas, "Supercalifragilistic", {0, 0, 50, 100}, TextAlign::UpperLeft);
    // A word with no space to break at runs over the 50-wide rect and is not split.
    EXPECT_EQ(word.lines, 1);
    TextLayout unwrapped =
        layoutText(*atlas, "the quick brown fox", narrow, TextAlign::UpperLeft, false);
    EXPECT_EQ(unwrapped.lines, 1);
}

TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    EXPECT_EQ(decodeUtf8("a\xC3\xA9\xE2\x82\xAC"), std::u32string(U"a\u00E9\u20AC"));
    EXPECT_EQ(decodeUtf8("\xFFx"), std::u32string(U"\uFFFDx"));
    // A three-byte character cut after two bytes gives one replacement for each byte left, not one
    // for the whole.
    EXPECT_EQ(decodeUtf8("\xE2\x82"), std::u32string(U"\uFFFD\uFFFD"));
}

TEST_F(FontTest, UnknownCharactersDrawAsQuestionMarks) {
    TextLayout l = layoutText(*atlas, "\xE4\xB8\xAD", {0, 0, 200, 100}, TextAlign::UpperLeft);
    ASSERT_EQ(l.quads.size(), 1u);
    EXPECT_FLOAT_EQ(atlas->advance(U'\u4E2D'), atlas->advance(U'?'));
}

TEST(RichText, TagsStyleRunsAndUnknownTagsStayAsTyped) {
    TextStyle base;
    base.size = 20;
    // Each character has an index into the list of styles, with 0 for the base style. The last
    // argument scales tag sizes, so size 10 becomes 20. The unknown tag stays as three characters,
    // which makes seven in all.
    auto t = parseRichText("a<b>b</b><color=#FF0000>c</color><size=10>d</size><x>", base, true, 2);
    EXPECT_EQ(t.chars, std::u32string(U"abcd<x>"));
    ASSERT_EQ(t.styleOf.size(), 7u);
    EXPECT_EQ(t.styleOf[0], 0);
    EXPECT_TRUE(t.styles[static_cast<std::size_t>(t.styleOf[1])].bold);
    EXPECT_EQ(t.styles[static_cast<std::size_t>(t.styleOf[2])].color,
              (platform::Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(t.styles[static_cast<std::size_t>(t.styleOf[3])].size, 20);
    EXPECT_EQ(t.styleOf[4], 0);

    // Plain text keeps its markup characters.
    EXPECT_EQ(parseRichText("<b>x</b>", base, false).chars, std::u32string(U"<b>x</b>"));
    // A closing tag with nothing open is text, not a crash.
    EXPECT_EQ(parseRichText("</b>x", base, true).chars, std::u32string(U"</b>x"));
}

} // namespace
