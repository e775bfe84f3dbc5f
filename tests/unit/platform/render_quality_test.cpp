/*
 * Checks the render settings from preset to use: the defaults for hardware and software renderers,
 * the text form that overrides a base, and the process-wide choice. Parsing starts from a base and
 * changes the keys named in the text, while describe writes settings back in a form that parse
 * reads again. A refused text has to leave the output as it was and give an error. The choice in
 * force is shared state, so the test that sets it clears it before and after.
 */
#include "platform/render_quality.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::AntiAliasing;
using platform::RenderQuality;

TEST(RenderQuality, SoftwareRenderersGetTheEdgeFilterAndOneShadowTap) {
    RenderQuality hw = RenderQuality::defaults(false), sw = RenderQuality::defaults(true);
    EXPECT_EQ(hw.antiAliasing, AntiAliasing::Msaa4);
    EXPECT_TRUE(hw.softShadows);
    EXPECT_EQ(sw.antiAliasing, AntiAliasing::Fxaa);
    EXPECT_FALSE(sw.softShadows);
    // A map size of 0 is what shadows=off parses to, so a size above 0 means shadows are still
    // drawn.
    EXPECT_GT(sw.shadowMapSize, 0) << "software renderers keep their shadows";
    EXPECT_LT(sw.shadowMapSize, hw.shadowMapSize);
}

TEST(RenderQuality, ParsesKeysOverABaseAndReadsItsOwnDescription) {
    struct Case {
        const char* text;
        AntiAliasing aa;
        int shadows;
        bool soft;
        float scale;
    };
    const RenderQuality base = RenderQuality::defaults(false);
    // Keys not named keep the base's value. With "aa=off,shadows=off" the map size becomes 0 but
    // softShadows stays true, as in the base; with "shadow-taps=1" softShadows turns false while
    // anti-aliasing stays Msaa4.
    for (Case c :
         {Case{"", AntiAliasing::Msaa4, 2048, true, 1.0f},
          Case{"aa=fxaa", AntiAliasing::Fxaa, 2048, true, 1.0f},
          Case{"aa=off,shadows=off", AntiAliasing::Off, 0, true, 1.0f},
          Case{"shadows=1024,shadow-taps=1,scale=0.75", AntiAliasing::Msaa4, 1024, false, 0.75f}}) {
        SCOPED_TRACE(c.text);
        RenderQuality q;
        std::string error;
        ASSERT_TRUE(RenderQuality::parse(c.text, base, q, error)) << error;
        EXPECT_EQ(q.antiAliasing, c.aa);
        EXPECT_EQ(q.shadowMapSize, c.shadows);
        EXPECT_EQ(q.softShadows, c.soft);
        EXPECT_FLOAT_EQ(q.renderScale, c.scale);
        RenderQuality again;
        // The description is read over a default-constructed value, not over base, so it must
        // carry whatever differs from those defaults or the round trip loses it.
        ASSERT_TRUE(RenderQuality::parse(q.describe(), RenderQuality{}, again, error)) << error;
        EXPECT_EQ(again, q) << q.describe();
    }
}

TEST(RenderQuality, RefusesWhatItCannotDrawAndChangesNothing) {
    const RenderQuality base = RenderQuality::defaults(true);
    // Covers unknown values, numbers outside the range, a word where a number belongs, an unknown
    // key, a key without a value, and a bad pair that follows a good one.
    for (const char* bad : {"aa=ssaa", "shadows=32", "shadows=big", "scale=0", "scale=1.5",
                            "shadow-taps=2", "speed=fast", "aa", "aa=fxaa,scale=2"}) {
        SCOPED_TRACE(bad);
        RenderQuality q = base;
        std::string error;
        EXPECT_FALSE(RenderQuality::parse(bad, base, q, error));
        EXPECT_EQ(q, base);
        EXPECT_NE(error.find("quality"), std::string::npos) << error;
    }
}

TEST(RenderQuality, TheChoiceInForceIsWhatWasLastSet) {
    // Another test in the same process may have left a choice behind, so the null check needs this
    // first. Null means that nothing has been chosen, which differs from having chosen the
    // defaults.
    platform::clearRenderQuality();
    EXPECT_EQ(platform::renderQuality(), nullptr);
    RenderQuality q = RenderQuality::defaults(true);
    q.renderScale = 0.5f;
    platform::setRenderQuality(q);
    ASSERT_NE(platform::renderQuality(), nullptr);
    EXPECT_EQ(*platform::renderQuality(), q);
    platform::clearRenderQuality();
    EXPECT_EQ(platform::renderQuality(), nullptr);
}

} // namespace
