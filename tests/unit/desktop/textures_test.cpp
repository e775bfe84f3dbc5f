/*
 * Checks the images the program draws for itself: textures for the ground and decals, and sprites
 * for the UI. Each is built by name into an image the caller owns, and an unknown name returns
 * false. Pixels are then counted or sampled to show that something was drawn in the right place.
 */
#include "app/desktop/textures.h"

#include "app/desktop/font.h"

#include <gtest/gtest.h>

namespace {

using namespace carpark::desktop;

int alphaAt(ImageRgba& img, int x, int y) {
    return img.pixel(x, y)[3];
}

TEST(Textures, EveryBuiltInTextureIsFilledAndRepeatable) {
    for (const std::string& name : builtinTextureNames()) {
        SCOPED_TRACE(name);
        TextureImage a, b;
        // The font may be null; a texture with lettering is then drawn without it.
        ASSERT_TRUE(builtinTexture(name, nullptr, a));
        ASSERT_TRUE(builtinTexture(name, nullptr, b));
        EXPECT_GT(a.image.width, 0);
        EXPECT_EQ(a.image.pixels.size(),
                  static_cast<std::size_t>(a.image.width * a.image.height * 4));
        // Two separate builds must match byte for byte, so nothing random or left over may enter
        // the pixels.
        EXPECT_EQ(a.image.pixels, b.image.pixels);
    }
    TextureImage none;
    EXPECT_FALSE(builtinTexture("no-such-texture", nullptr, none));
}

TEST(Textures, GroundTexturesTileInWorldSpaceAndDecalsDoNot) {
    TextureImage t;
    ASSERT_TRUE(builtinTexture("asphalt", nullptr, t));
    EXPECT_GT(t.worldTile, 0);
    // t still holds asphalt's tile size, so the builder must set worldTile to 0 itself and not
    // leave it alone.
    ASSERT_TRUE(builtinTexture("bay", nullptr, t));
    EXPECT_EQ(t.worldTile, 0);
}

TEST(Textures, TheBayCarriesAWhiteP) {
    std::string error;
    auto bold = Font::load(std::filesystem::path(CARPARK_SOURCE_DIR) /
                               "content/Resources/fonts/DejaVuSans-Bold.ttf",
                           error);
    ASSERT_TRUE(bold) << error;
    TextureImage plain, lettered;
    ASSERT_TRUE(builtinTexture("bay", nullptr, plain));
    ASSERT_TRUE(builtinTexture("bay", bold.get(), lettered));
    auto whiteInMiddle = [](ImageRgba& img) {
        int n = 0;
        for (int y = img.height / 4; y < img.height * 3 / 4; ++y) {
            for (int x = img.width / 4; x < img.width * 3 / 4; ++x) {
                // Counts white in the middle half of each axis. Red and blue must both be high, so
                // a strong blue or yellow does not count.
                n += img.pixel(x, y)[0] > 240 && img.pixel(x, y)[2] > 240 ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_EQ(whiteInMiddle(plain.image), 0);
    // The middle is a quarter of the image, so a fortieth of the whole means the letter fills more
    // than a tenth of it.
    EXPECT_GT(whiteInMiddle(lettered.image), plain.image.width * plain.image.height / 40);
}

TEST(Sprites, ShapesAreOpaqueInsideAndClearOutside) {
    for (const std::string& name : builtinSpriteNames()) {
        SCOPED_TRACE(name);
        ImageRgba img;
        ASSERT_TRUE(builtinSprite(name, img));
        int w = img.width, h = img.height;
        int opaque = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                opaque += alphaAt(img, x, y) > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, w * h / 20) << "hardly anything drawn";
        // The sprite "rounded" is left out of the corner checks; the others must be fully clear at
        // two opposite corners.
        if (name != "rounded") {
            EXPECT_EQ(alphaAt(img, 0, 0), 0);
            EXPECT_EQ(alphaAt(img, w - 1, h - 1), 0);
        }
    }
    ImageRgba img;
    ASSERT_TRUE(builtinSprite("circle", img));
    EXPECT_EQ(alphaAt(img, img.width / 2, img.height / 2), 255);
    EXPECT_FALSE(builtinSprite("no-such-sprite", img));
}

} // namespace
