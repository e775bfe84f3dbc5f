#pragma once
// A headless world with the advert services and the advert components, and the shipped
// simulation settings, for the advert façade's tests.
#include "ads/ads_manager.h"
#include "ads/register_components.h"
#include "platform/ads_simulated.h"
#include "platform/pref_store.h"
#include "platform/reflection.h"
#include "platform/time.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <memory>

class AdsTest : public ::testing::Test {
  protected:
    // The identifiers of content/Resources/ads.json.
    static constexpr const char* kBanner = "carpark-sim-banner";
    static constexpr const char* kRectangle = "carpark-sim-rectangle";
    static constexpr const char* kInterstitial = "carpark-sim-interstitial";
    static constexpr const char* kRewarded = "carpark-sim-rewarded";
    static constexpr const char* kGame = "carpark-sim-game";

    void SetUp() override { fresh(); }

    /// A new world and fresh process flags; table tests call it once per case.
    void fresh() {
        world.reset(); // one engine at a time
        carpark::AdsManager::resetProcessState();
        world = std::make_unique<testsupport::TestWorld>();
        if (!platform::TypeRegistry::find("AdsManager")) {
            carpark::registerAdsComponents();
        }
        platform::Engine& engine = world->engine();
        if (!engine.system<platform::AdvertSystem>()) {
            engine.addSystem<platform::AdvertSystem>();
        }
        sim = platform::simulatedAdverts();
        ASSERT_NE(sim, nullptr);
    }

    void TearDown() override {
        world.reset();
        carpark::AdsManager::resetProcessState();
    }

    /// The façade with the shipped identifiers, as the initializer would leave it.
    carpark::AdsManager& configured() {
        carpark::AdsManager& ads = carpark::AdsManager::Instance();
        ads.PelkoBannerID = kBanner;
        ads.RectBannerID = kRectangle;
        ads.PelkoIntersID = kInterstitial;
        ads.myPelkoRewardedID = kRewarded;
        ads.VexalGameID = kGame;
        return ads;
    }

    /// Started services with every load finished and every placement ready.
    carpark::AdsManager& started() {
        carpark::AdsManager& ads = configured();
        ads.InitializeAds();
        settle();
        return ads;
    }

    /// Enough frames for every load and placement fill of the shipped settings.
    void settle() { world->stepFrames(10); }
    /// Long enough for a shown advert to end and the reward check to run.
    void playOut() { world->runFor(sim->settings().showSeconds + 2.0); }

    std::unique_ptr<testsupport::TestWorld> world;
    platform::SimulatedAdServices* sim = nullptr;
};
