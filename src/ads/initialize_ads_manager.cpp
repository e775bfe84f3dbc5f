/*
 * Stores a 0 for RemoveAds if nothing is stored yet, then copies the scene's identifiers to the
 * shared advert manager and starts it. The stored number decides how far this goes. The fields it
 * copies are the ones described by name at the end.
 */
#include "ads/initialize_ads_manager.h"

#include "ads/ads_manager.h"
#include "platform/pref_store.h"

namespace carpark {

void InitializeAdsManager::onStart() {
    using platform::PrefStore;
    if (!PrefStore::hasKey("RemoveAds")) {
        PrefStore::setInt("RemoveAds", 0);
    }
    // With 1 stored the manager is not even fetched, so its fields stay untouched.
    if (PrefStore::getInt("RemoveAds") == 1) {
        return;
    }
    AdsManager& ads = AdsManager::Instance();
    ads.BannerPosition = myBannerPosition;
    ads.PelkoBannerID = myPelkoBannerID1;
    ads.RectBannerID = myPelkoBannerID2;
    ads.PelkoIntersID = myPelkoIntersID;
    ads.myPelkoRewardedID = myPelkoRewardedID;
    ads.VexalGameID = myVexalGameID;
    // Values other than 0 and 1 keep the identifiers but start nothing.
    if (PrefStore::getInt("RemoveAds") != 0) {
        return;
    }
    // The identifiers are in place before this call, and the banner calls follow it.
    ads.InitializeAds();
    ads.HidePelkoBannerTop();
    ads.HidePelkoBannerRectangle();
    ads.ShowBannerTop();
}

void InitializeAdsManager::describe(platform::TypeBuilder<InitializeAdsManager>& t) {
    t.field("myBannerPosition", &InitializeAdsManager::myBannerPosition)
        .field("myPelkoBannerID1", &InitializeAdsManager::myPelkoBannerID1)
        .field("myPelkoBannerID2", &InitializeAdsManager::myPelkoBannerID2)
        .field("myPelkoIntersID", &InitializeAdsManager::myPelkoIntersID)
        .field("myPelkoRewardedID", &InitializeAdsManager::myPelkoRewardedID)
        .field("myVexalGameID", &InitializeAdsManager::myVexalGameID);
}

} // namespace carpark
