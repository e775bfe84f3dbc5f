/*
 * Checks that the glyph atlases a scene's texts need are worked out in advance and baked off the
 * calling thread with the same result as baking on demand. The path runs from scene texts to pairs
 * of font and pixel size, and from those to fonts and atlases that can be taken once. The tests
 * also cover font names that must be skipped or refused.
 */
#include "app/desktop/font_prebake.h"

#include "app/desktop/assets.h"
#include "app/desktop/gl_preload.h"
#include "test_world.h"

#include <gtest/gtest.h>

namespace {

using carpark::desktop::atlasesOfActiveTexts;
using carpark::desktop::AtlasKey;
using carpark::desktop::Font;
using carpark::desktop::FontAtlas;
using carpark::desktop::FontPrebake;

std::string text(const std::string& name, const std::string& font, int size, bool active = true,
                 const std::string& content = "Park") {
    // The values go into the JSON unescaped, so names and contents must not hold quotes or
    // backslashes.
    return R"({"name": ")" + name + R"(", "active": )" + (active ? "true" : "false") +
           R"(, "components": [{"type": "UiRect"}, {"type": "Text", "text": ")" + content +
           R"(", "font": ")" + font + R"(", "fontSize": )" + std::to_string(size) + "}]}";
}

class FontPrebakeTest : public ::testing::Test {
  protected:
    void load(const std::vector<std::string>& texts) {
        std::string children;
        for (const auto& t : texts) {
            // The comma goes in front of each text but the first, as JSON allows none after the
            // last.
            children += (children.empty() ? "" : ", ") + t;
        }
        world.loadSceneText(R"({"name": "T", "objects": [{"name": "Canvas", "components": [
            {"type": "Canvas"}, {"type": "UiRect"}], "children": [)" +
                            children + "]}]}");
    }
    testsupport::TestWorld world;
};

TEST_F(FontPrebakeTest, ActiveTextsGiveTheirFontAndPixelSizeOnce) {
    // A and B share one key, NoFont falls back to DejaVuSans at 32, and the hidden and the empty
    // text ask for nothing. The keys keep the order of the texts in the scene.
    load({text("Title", "DejaVuSans-Bold", 90), text("A", "DejaVuSans", 24),
          text("B", "DejaVuSans", 24), text("NoFont", "", 32),
          text("Hidden", "DejaVuSans", 50, false), text("Empty", "DejaVuSans", 60, true, "")});
    // At the 720-high reference the sizes are as written; the default font stands for none.
    std::vector<AtlasKey> expected{{"DejaVuSans-Bold", 90}, {"DejaVuSans", 24}, {"DejaVuSans", 32}};
    EXPECT_EQ(atlasesOfActiveTexts(1280, 720), expected);
    // Twice the height draws everything twice as large; a 1080-high window rounds 1.5 x 24 = 36.
    std::vector<AtlasKey> doubled{{"DejaVuSans-Bold", 180}, {"DejaVuSans", 48}, {"DejaVuSans", 64}};
    EXPECT_EQ(atlasesOfActiveTexts(2560, 1440), doubled);
    EXPECT_EQ(atlasesOfActiveTexts(1920, 1080)[1], (AtlasKey{"DejaVuSans", 36}));
    // A window without size gives no scale to work with, so no atlas is asked for.
    EXPECT_TRUE(atlasesOfActiveTexts(0, 0).empty());
}

TEST_F(FontPrebakeTest, BakesTheSameAtlasAsOnDemandAndSkipsMissingFonts) {
    FontPrebake prebake(
        testsupport::contentRoot(),
        {{"DejaVuSans", 24}, {"NoSuchFont", 30}, {"DejaVuSans", 40}, {"../DejaVuSans", 24}});
    auto baked = prebake.take();
    ASSERT_EQ(baked.fonts.size(), 1u)
        << "one file for both sizes; the missing and unsafe names skipped";
    EXPECT_EQ(baked.fonts[0].first, "DejaVuSans");
    ASSERT_EQ(baked.atlases.size(), 2u);
    EXPECT_EQ(baked.atlases[0].key, (AtlasKey{"DejaVuSans", 24}));
    EXPECT_EQ(baked.atlases[1].key, (AtlasKey{"DejaVuSans", 40}));

    std::string error;
    auto font = Font::load(testsupport::contentRoot() / "Resources/fonts/DejaVuSans.ttf", error);
    ASSERT_TRUE(font) << error;
    // The size must match the first baked key, 24, or the two atlases could not be compared.
    FontAtlas onDemand(*font, 24);
    const FontAtlas& pre = *baked.atlases[0].atlas;
    EXPECT_EQ(pre.width(), onDemand.width());
    EXPECT_EQ(pre.coverage(), onDemand.coverage()) << "a prebaked atlas must draw the same";
    EXPECT_FLOAT_EQ(pre.advance(U'P'), onDemand.advance(U'P'));

    EXPECT_TRUE(prebake.take().atlases.empty()) << "taken once";
}

TEST_F(FontPrebakeTest, OnTheStartupWorkerBakesWhatItsOwnThreadBakes) {
    std::vector<AtlasKey> keys{{"DejaVuSans-Bold", 90}, {"DejaVuSans", 24}};
    auto own = FontPrebake(testsupport::contentRoot(), keys).take();
    // Declared before the prebake that uses it, so the worker outlives the jobs posted to it.
    carpark::desktop::GlPreload worker;
    auto posted = FontPrebake(testsupport::contentRoot(), keys, &worker).take();
    // Stops the test here on a mismatch, as the loop below indexes both lists by the same position
    // and so also compares their order.
    ASSERT_EQ(posted.atlases.size(), own.atlases.size());
    for (std::size_t i = 0; i < own.atlases.size(); ++i) {
        EXPECT_EQ(posted.atlases[i].key, own.atlases[i].key);
        EXPECT_EQ(posted.atlases[i].atlas->coverage(), own.atlases[i].atlas->coverage());
    }
}

TEST(FontPrebake, FontFilesPreferTheContentAndRefusePathsOutOfIt) {
    auto files = carpark::desktop::Assets::fontFiles(testsupport::contentRoot(), "DejaVuSans");
    ASSERT_FALSE(files.empty());
    // The first entry is the one tried first, so the game's own copy comes ahead of any other.
    EXPECT_EQ(files[0], testsupport::contentRoot() / "Resources/fonts/DejaVuSans.ttf");
    EXPECT_TRUE(carpark::desktop::Assets::fontFiles(testsupport::contentRoot(), "../x").empty());
    EXPECT_TRUE(carpark::desktop::Assets::fontFiles(testsupport::contentRoot(), "").empty());
}

} // namespace
