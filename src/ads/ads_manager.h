#pragma once
// The advert façade: the one object through which the game reaches the advertising SDK and the
// video-ad network. Created on first use of Instance() and kept across scene loads.
#include "ads/banner_pos.h"
#include "platform/ads.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace carpark {

/// How a rewarded video offered for the caller's own reward ended.
enum class RewardedOutcome {
    Completed,   // watched to its end: the caller gives the reward
    Skipped,     // closed early
    Failed,      // it never played
    NotAvailable // neither service had a video ready
};

class AdsManager : public platform::Component {
  public:
    /// The façade; creates the kept object "AdsManager" when there is none (or it was destroyed).
    static AdsManager& Instance();
    static platform::Ref<AdsManager> instance;

    // Identifiers, copied in by InitializeAdsManager.
    std::string PelkoIntersID;
    std::string placementId = "video";
    float updateFrequency = 1.0f;
    BannerPos BannerPosition = BannerPos::Bottom;
    std::string PelkoBannerID;
    std::string RectBannerID;
    std::string myPelkoRewardedID;
    std::string VexalGameID;

    /// Set by the first InitializeAds of the process.
    static bool isInitialized;
    /// A rewarded video has earned its reward and the reward is not yet credited.
    static bool callbackCalled;

    // Interstitials and the end-of-level video.
    void RequestInterstitial();
    void ShowInterstitial();
    void HideInterstitial();
    void DestroyInterstitial();
    void ShowVexalAds();

    // Start-up and banners.
    void InitializeAds();
    void RequestBanner();
    void ShowBannerTop();
    void ShowBannerRectangle();
    void HidePelkoBannerTop();
    void HidePelkoBannerRectangle();
    void HideAllAds();
    void DestroyPelkoBannerTop();
    void DestroyPelkoRectangle();
    /// A page that covers the whole screen (a loading screen) is up: the banners step aside
    /// while any such page is up. Those asked to show and not hidden since, also while covered,
    /// come back when the last one goes. Pages hold a BannerCover rather than call these.
    void coverScreen();
    void uncoverScreen();

    // Rewarded videos.
    void RequestRewardBasedVideo();
    bool CheckRewardedVideo();
    void ShowRewardBasedVideo(int myrewardType);
    void InitializeVexalAds();
    void ShowVexalRewardedVideo();
    /// The network's finish callback: 0 failed, 1 skipped, 2 finished; other values do nothing.
    void HandleShowResult(int result);
    /// Credits the pending reward; the argument is not used.
    void GiveRewardsMine(int a);
    static void Callback();

    // Rewarded videos whose reward the caller gives (the career coin panel's offer).
    /// The reward kind of such a video: not 0, so it credits no "Cash".
    static constexpr int kCallerReward = 1;
    /// Unscaled seconds of running game a shown SDK video has to open before it counts as
    /// failed; the SDK reports no failure to show.
    static constexpr float kOpenWait = 5.0f;
    /// Readies the rewarded video in a scene that offers one without starting the other adverts
    /// (the career menu has no banners): takes the SDK's video, hears its events and loads one
    /// for adUnit (kept as myPelkoRewardedID when none is set) unless one is loaded.
    void PrepareRewardedVideo(std::string_view adUnit);
    /// Plays a rewarded video of kind kCallerReward. done hears once how it ended, on a frame
    /// of the façade after the video; at once, NotAvailable, when neither service has one ready
    /// (a new one is then requested). False, and nothing started or reported, while an earlier
    /// offer has not ended: one press more never plays or pays a second video.
    bool ShowRewardedVideoFor(std::function<void(RewardedOutcome)> done);
    bool rewardedOfferRunning() const { return m_offer.has_value(); }

    void onFrame() override;

    // Recorder for tests: requests made of the façade since it was created.
    /// ShowInterstitial calls (gated or not), including the fallback of ShowVexalAds.
    int interstitialRequests() const { return m_interstitialRequests; }
    /// ShowVexalAds calls (gated or not).
    int videoRequests() const { return m_videoRequests; }
    /// RequestInterstitial calls: interstitial objects created.
    int interstitialsCreated() const { return m_interstitialsCreated; }
    /// The reward kind of the last ShowRewardBasedVideo.
    int pendingRewardType() const { return rewardType; }

    /// Clears the process-wide flags (isInitialized, callbackCalled) and the instance; tests
    /// call it between engines, since the real flags live for the whole process.
    static void resetProcessState();

    static void describe(platform::TypeBuilder<AdsManager>& t);

  private:
    float adTimer = 0;
    std::unique_ptr<platform::InterstitialAd> interstitial;
    std::unique_ptr<platform::BannerView> bannerView1;
    std::unique_ptr<platform::BannerView> rectBannerView;
    // Asked to show and not hidden since: what the banners go back to once the screen is clear.
    bool m_topWanted = false;
    bool m_rectWanted = false;
    int m_screenCovers = 0;
    void placeBanner(platform::BannerView* view, bool wanted) const;
    // The SDK's own object; the advert services outlive every scene object, the kept ones too.
    platform::RewardedVideo* rewardBasedVideo = nullptr;
    int rewardType = 0;
    std::vector<platform::Connection> m_rewardedConnections;

    // The running offer of ShowRewardedVideoFor: the services' notifications only mark it; its
    // outcome is handed over from the next frame.
    struct Offer {
        std::function<void(RewardedOutcome)> done;
        bool viaSdk = false;
        bool opened = false;
        bool rewarded = false;
        std::optional<RewardedOutcome> outcome;
        float waited = 0; // unscaled seconds of game frames since the show, until it opens
    };
    std::optional<Offer> m_offer;
    void connectRewardedVideo();
    void endOffer(RewardedOutcome outcome);
    void deliverOffer();

    int m_interstitialRequests = 0;
    int m_videoRequests = 0;
    int m_interstitialsCreated = 0;

    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const platform::AdReward& reward);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();
};

/// Held by a page that covers the whole screen while it is up: the banners of the façade of the
/// moment step aside from cover() until release() or the holder's end, whichever comes first.
/// Without a façade there are no banners, and none is created for this.
class BannerCover {
  public:
    BannerCover() = default;
    ~BannerCover() { release(); }
    BannerCover(const BannerCover&) = delete;
    BannerCover& operator=(const BannerCover&) = delete;

    /// Once per cover: a second call while covering changes nothing.
    void cover();
    void release();

  private:
    platform::Ref<AdsManager> m_ads;
};

} // namespace carpark
