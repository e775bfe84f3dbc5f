/*
 * Loads one-object scene texts to check that the banner position field accepts its two names and
 * their numbers, and that other values make the whole scene fail to load with an error that names
 * the field.
 */
#include "ads/banner_pos.h"

#include "ads/initialize_ads_manager.h"
#include "ads_fixture.h"
#include "platform/scene_loader.h"

#include <string>
#include <vector>

using carpark::BannerPos;

namespace {

// The value is pasted into the JSON as it stands, so a name has to bring its own quotes while
// numbers, true and null go in bare.
std::string sceneWith(const std::string& value) {
    return R"({ "name": "S", "objects": [ { "name": "Ads", "components": [
        { "type": "InitializeAdsManager", "myBannerPosition": )" +
           value + " } ] } ] }";
}

} // namespace

using BannerPosField = AdsTest;

TEST_F(BannerPosField, ReadsNamesAndNumbers) {
    struct Case {
        const char* value;
        BannerPos expected;
    };
    const Case cases[] = {
        {R"("Top")", BannerPos::Top},
        {R"("Bottom")", BannerPos::Bottom},
        {"0", BannerPos::Top},
        {"1", BannerPos::Bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::string> errors;
        auto scene = platform::SceneLoader::loadText(sceneWith(c.value), "s.json", errors);
        ASSERT_NE(scene, nullptr) << testing::PrintToString(errors);
        auto* init = scene->findPath("/Ads")->getComponent<carpark::InitializeAdsManager>();
        ASSERT_NE(init, nullptr);
        EXPECT_EQ(init->myBannerPosition, c.expected);
    }
}

TEST_F(BannerPosField, RejectsAnythingElseNamingTheField) {
    // These cover an unknown name, a number just past the last position, a fraction and two wrong
    // JSON types.
    for (const char* value : {R"("Left")", "2", "0.5", "true", "null"}) {
        SCOPED_TRACE(value);
        std::vector<std::string> errors;
        auto scene = platform::SceneLoader::loadText(sceneWith(value), "s.json", errors);
        EXPECT_EQ(scene, nullptr);
        // Stops here when there is no error, since the next line reads the first one.
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find("myBannerPosition"), std::string::npos) << errors[0];
    }
}
