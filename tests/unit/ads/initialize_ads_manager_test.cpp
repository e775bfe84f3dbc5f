/*
 * Loads a scene holding the initializer component and checks what its start does for different
 * values of the stored RemoveAds preference. The component copies its identifiers into the adverts
 * façade and starts it, and the façade outlives the scene, so a later initializer meets one that
 * is already running.
 */
#include "ads/initialize_ads_manager.h"

#include "ads_fixture.h"
#include "platform/scene_object.h"

#include <string>

using carpark::AdsManager;
using carpark::InitializeAdsManager;
using platform::PrefStore;

namespace {

// A scene with the initializer and the shipped identifiers.
std::string initializerScene() {
    return R"({ "name": "Menu", "objects": [ { "name": "Ads", "components": [
        { "type": "InitializeAdsManager", "myBannerPosition": "Top",
          "myPelkoBannerID1": "carpark-sim-banner", "myPelkoBannerID2": "carpark-sim-rectangle",
          "myPelkoIntersID": "carpark-sim-interstitial",
          "myPelkoRewardedID": "carpark-sim-rewarded", "myVexalGameID": "carpark-sim-game" }
    ] } ] })";
}

} // namespace

using InitializeAdsManagerStart = AdsTest;

// The first start also writes the missing preference as 0. Reading it with a default of -1 tells a
// stored 0 from an absent key.
TEST_F(InitializeAdsManagerStart, FirstStartEverShowsTheTopBannerOnly) {
    ASSERT_FALSE(PrefStore::hasKey("RemoveAds"));
    world->loadSceneText(initializerScene());
    world->stepFrames(10);

    EXPECT_TRUE(PrefStore::hasKey("RemoveAds"));
    EXPECT_EQ(PrefStore::getInt("RemoveAds", -1), 0);
    ASSERT_TRUE(AdsManager::instance);
    AdsManager& ads = *AdsManager::instance;
    EXPECT_EQ(ads.BannerPosition, carpark::BannerPos::Top);
    EXPECT_EQ(ads.PelkoBannerID, kBanner);
    EXPECT_EQ(ads.RectBannerID, kRectangle);
    EXPECT_EQ(ads.PelkoIntersID, kInterstitial);
    EXPECT_EQ(ads.myPelkoRewardedID, kRewarded);
    EXPECT_EQ(ads.VexalGameID, kGame);
    EXPECT_TRUE(AdsManager::isInitialized);

    auto visible = platform::Adverts::visibleBanners();
    // Two banners are created but only the standard one is shown; the rectangle waits until it is
    // asked for.
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].adUnit, kBanner);
    EXPECT_EQ(visible[0].position, platform::AdPosition::Top);
    EXPECT_TRUE(platform::Adverts::network().isReady("rewardedVideo"));
}

TEST_F(InitializeAdsManagerStart, RemoveAdsOneDoesNothing) {
    PrefStore::setInt("RemoveAds", 1);
    world->loadSceneText(initializerScene());
    world->stepFrames(10);
    // The handle is checked directly, because calling Instance() would create the very object that
    // must not exist.
    EXPECT_FALSE(AdsManager::instance) << "the façade is not even created";
    EXPECT_EQ(platform::SceneObject::find("AdsManager"), nullptr);
    EXPECT_EQ(sim->sdkInitializations(), 0);
    EXPECT_EQ(PrefStore::getInt("RemoveAds", 0), 1);
}

// Only the value 1 stops the initializer before it touches the façade. With 2 the façade is
// created and filled in, but neither service is started and no banner is made.
TEST_F(InitializeAdsManagerStart, OtherNonZeroValuesCopyTheIdentifiersButStartNothing) {
    PrefStore::setInt("RemoveAds", 2);
    world->loadSceneText(initializerScene());
    world->stepFrames(10);
    ASSERT_TRUE(AdsManager::instance);
    EXPECT_EQ(AdsManager::instance->VexalGameID, kGame);
    EXPECT_EQ(AdsManager::instance->PelkoIntersID, kInterstitial);
    EXPECT_FALSE(AdsManager::isInitialized);
    EXPECT_EQ(sim->sdkInitializations(), 0);
    EXPECT_EQ(sim->networkInitializations(), 0);
    EXPECT_TRUE(sim->banners().empty());
}

// The second initializer finds the same façade already started, so the counts stay at one start
// and two banners. Its one visible effect is to show the top banner.
TEST_F(InitializeAdsManagerStart, ALaterSceneWithAnInitializerStartsNothingNew) {
    world->loadSceneText(initializerScene());
    world->stepFrames(10);
    AdsManager* first = AdsManager::instance.get();
    world->loadSceneText(initializerScene());
    world->stepFrames(10);
    EXPECT_EQ(AdsManager::instance.get(), first);
    EXPECT_EQ(sim->sdkInitializations(), 1);
    EXPECT_EQ(sim->banners().size(), 2u);
    EXPECT_EQ(platform::Adverts::visibleBanners().size(), 1u) << "the top banner shows again";
}
